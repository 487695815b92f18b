/*
 * Runs ffprobe twice and ffmpeg once on a file and gathers their text into one report. The runs go
 * from stream entries to packets to a full decode, and the first that fails sets `error` and ends
 * the work, so later members stay empty. playProblem boils the report down to one string for a
 * test to compare with the empty string.
 */
#include "recording/FfprobeReport.h"

#include "recording/ProgramRun.h"

#include <cstdlib>
#include <sstream>

namespace {

const char* const kInstall = " (install the Debian package ffmpeg, which brings ffprobe)";

// Lines of ffprobe's flat form: streams.stream.1.codec_name="aac".
void readStreams(const std::string& text, FfprobeReport& report) {
    std::istringstream lines(text);
    std::string line;
    const std::string prefix = "streams.stream.";
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t dot = line.find('.', prefix.size());
        // With no dot found, the search starts at npos and finds nothing either, so one check
        // after both lookups is enough.
        const size_t equals = line.find('=', dot);
        if (dot == std::string::npos || equals == std::string::npos)
            continue;
        const size_t index = std::stoul(line.substr(prefix.size(), dot - prefix.size()));
        // Entries may name a stream index not seen yet; the vector grows to fit, and an index that
        // was skipped stays as an empty map.
        if (report.streams.size() <= index)
            report.streams.resize(index + 1);
        // Flat output puts strings in quotes but leaves numbers bare, so the quotes are stripped
        // only when present: "aac" in quotes and a bare 60 both end up as plain text.
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        report.streams[index][line.substr(dot + 1, equals - dot - 1)] = value;
    }
}

// Lines of "stream_index,pts,duration,size,pos,flags" (ffprobe's own order of the fields).
void readPackets(const std::string& text, FfprobeReport& report) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field);
        // Blank or short lines are dropped before the fields are indexed; fields after the sixth
        // are ignored.
        if (fields.size() < 6)
            continue;
        FfprobeReport::Packet p;
        p.stream = std::stoi(fields[0]);
        p.pts = std::stoll(fields[1]);
        p.duration = std::strtoll(fields[2].c_str(), nullptr, 10); // "N/A" reads as 0
        p.size = std::stoll(fields[3]);
        p.pos = std::stoll(fields[4]);
        p.key = !fields[5].empty() && fields[5][0] == 'K';
        report.packets.push_back(p);
    }
}

} // namespace

FfprobeReport FfprobeReport::of(const std::string& path) {
    FfprobeReport report;
    ProgramRun streams =
        ProgramRun::run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_name,time_base,r_frame_rate,nb_read_frames", "-of", "flat", path});
    if (!streams.started) {
        report.error = std::string("ffprobe was not found") + kInstall;
        return report;
    }
    if (streams.exitCode != 0) {
        report.error = "ffprobe failed on " + path + ": " + streams.output;
        return report;
    }
    readStreams(streams.output, report);

    // With p=0 the csv writer leaves out the section name, so each line starts with the stream
    // index, which readPackets expects as its first field.
    ProgramRun packets = ProgramRun::run({"ffprobe", "-v", "error", "-show_entries",
                                          "packet=stream_index,pts,duration,size,pos,flags", "-of", "csv=p=0", path});
    if (packets.exitCode != 0) {
        report.error = "ffprobe could not list the packets of " + path + ": " + packets.output;
        return report;
    }
    readPackets(packets.output, report);

    ProgramRun decode = ProgramRun::run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    if (!decode.started) {
        report.error = std::string("ffmpeg was not found") + kInstall;
        return report;
    }
    // Stored before the exit code is looked at, because ffmpeg can report decoding errors and
    // still exit with 0; playProblem returns this text as the problem.
    report.decodeOutput = decode.output;
    if (decode.exitCode != 0)
        report.error = "ffmpeg could not decode " + path + ": " + decode.output;
    return report;
}

std::vector<FfprobeReport::Packet> FfprobeReport::packetsOf(int stream) const {
    std::vector<Packet> out;
    for (const Packet& p : packets) {
        if (p.stream == stream)
            out.push_back(p);
    }
    return out;
}

std::string FfprobeReport::playProblem(const std::string& path) {
    const FfprobeReport report = of(path);
    if (!report.error.empty())
        return report.error;
    std::string codecs;
    for (const std::map<std::string, std::string>& stream : report.streams) {
        const auto codec = stream.find("codec_name");
        codecs += (codec == stream.end() ? std::string("?") : codec->second) + " ";
    }
    // The comparison is exact, trailing space included: a missing stream, a third one, or audio
    // ahead of video all count as a problem.
    if (codecs != "h264 aac ")
        return "streams: " + codecs;
    return report.decodeOutput;
}
