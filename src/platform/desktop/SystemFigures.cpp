/*
 * Reads memory, processor and board figures from the kernel's text files. Each query goes through
 * readFile, which puts the root folder in front of the path, then picks out its lines and parses
 * the numbers strictly, so that a malformed field is not taken for a figure. The file is read anew
 * on each call, and the root is the sole state, set once in the constructor.
 */
#include "platform/desktop/SystemFigures.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The whole text must be the number: "12" parses, while "12kB", " 12", an empty string and a value
// too large for the type give nullopt.
template <typename Number> std::optional<Number> parseNumber(const std::string& text) {
    Number value{};
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

// "key : value" lines, as /proc/cpuinfo and /proc/meminfo write them.
bool splitKeyValue(const std::string& line, std::string& key, std::string& value) {
    // Splits at the first colon, so the value may hold further ones. On false, key and value keep
    // what the previous line left in them.
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    key = trimmed(line.substr(0, colon));
    value = trimmed(line.substr(colon + 1));
    return true;
}

} // namespace

SystemFigures::SystemFigures(std::string rootFolder) : m_root(std::move(rootFolder)) {
    // The root ends in "/" from here on, because readFile joins it with relative paths such as
    // "proc/stat". An empty root becomes "/".
    if (m_root.empty() || m_root.back() != '/')
        m_root += '/';
}

std::optional<std::string> SystemFigures::readFile(const std::string& path) const {
    std::ifstream in(m_root + path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    // Files in /proc report size 0, so the content is read to its end, not by size. An empty file
    // gives an empty string: the failed insertion marks `content`, and `in` is what gets tested.
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return content.str();
}

std::optional<SystemFigures::ProcessMemory> SystemFigures::processMemory() const {
    const std::optional<std::string> statm = readFile("proc/self/statm");
    if (!statm)
        return std::nullopt;
    const std::vector<std::string> fields = words(*statm);
    if (fields.size() < 2)
        return std::nullopt;
    const std::optional<int64_t> sizePages = parseNumber<int64_t>(fields[0]);
    const std::optional<int64_t> residentPages = parseNumber<int64_t>(fields[1]);
    if (!sizePages || !residentPages || *sizePages < 0 || *residentPages < 0)
        return std::nullopt;
    // statm counts pages, total size first and resident second. With 4096-byte pages, "2500 600"
    // gives 600 * 4 = 2400 KB resident and 2500 * 4 = 10000 KB virtual.
    const int64_t pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    return ProcessMemory{*residentPages * pageKb, *sizePages * pageKb};
}

std::optional<SystemFigures::ProcessorTicks> SystemFigures::processorTicks() const {
    const std::optional<std::string> stat = readFile("proc/stat");
    if (!stat)
        return std::nullopt;
    std::istringstream lines(*stat);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = words(line);
        // The exact match passes over the "cpu0", "cpu1" lines of the single processors.
        if (fields.empty() || fields[0] != "cpu")
            continue;
        // cpu user nice system idle iowait irq softirq [steal guest guest_nice]
        if (fields.size() < 8)
            return std::nullopt;
        uint64_t value[7];
        for (size_t i = 0; i < 7; ++i) {
            const std::optional<uint64_t> parsed = parseNumber<uint64_t>(fields[i + 1]);
            if (!parsed)
                return std::nullopt;
            value[i] = *parsed;
        }
        // "cpu 100 5 30 900 20 1 4" gives busy 100 + 5 + 30 + 1 + 4 = 140 and idle 900 + 20 = 920.
        // Later columns are left out; guest time is already within user. The counters run from
        // boot, so a load figure needs the difference of two readings.
        return ProcessorTicks{value[0] + value[1] + value[2] + value[5] + value[6], value[3] + value[4]};
    }
    return std::nullopt;
}

std::optional<int64_t> SystemFigures::meminfoKb(const char* wanted) const {
    const std::optional<std::string> value = procValue("proc/meminfo", wanted);
    if (!value)
        return std::nullopt;
    std::vector<std::string> fields = words(*value);
    // The value looks like "16384000 kB". A missing unit is accepted, another one is refused,
    // since the number would not be in KB.
    if (fields.empty() || (fields.size() > 1 && fields[1] != "kB"))
        return std::nullopt;
    const std::optional<int64_t> kb = parseNumber<int64_t>(fields[0]);
    if (!kb || *kb <= 0)
        return std::nullopt;
    return kb;
}

std::optional<int64_t> SystemFigures::cgroupMemoryLimitKb() const {
    // cgroup v2: "0::/some/path" in /proc/self/cgroup names this process's group.
    std::string group;
    if (const std::optional<std::string> membership = readFile("proc/self/cgroup")) {
        std::istringstream lines(*membership);
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 is a prefix test; the cgroup v1 lines start with other
            // hierarchy numbers.
            if (line.rfind("0::", 0) == 0) {
                group = trimmed(line.substr(3));
                break;
            }
        }
    }
    std::optional<std::string> limit;
    if (!group.empty() && group != "/")
        limit = readFile("sys/fs/cgroup" + group + "/memory.max");
    // Inside a container the group may read "/" or name a path that is not mounted there; the
    // limit is then looked for at the top of the cgroup tree. A group file that says "max" does
    // not lead here.
    if (!limit)
        limit = readFile("sys/fs/cgroup/memory.max");
    if (!limit)
        return std::nullopt;
    const std::string text = trimmed(*limit);
    const std::optional<int64_t> bytes = parseNumber<int64_t>(text);
    if (!bytes || *bytes <= 0)
        return std::nullopt; // "max" or unreadable: no limit
    return *bytes / 1024;
}

std::optional<int64_t> SystemFigures::physicalMemoryKb() const {
    const std::optional<int64_t> total = meminfoKb("MemTotal");
    const std::optional<int64_t> limit = cgroupMemoryLimitKb();
    // With 16384000 KB in the machine and a limit of 2097152 KB the answer is 2097152. A limit
    // without a known total gives no figure.
    if (total && limit)
        return std::min(*total, *limit);
    return total;
}

std::optional<int64_t> SystemFigures::availableMemoryKb() const {
    return meminfoKb("MemAvailable");
}

std::optional<std::string> SystemFigures::procValue(const char* file, const char* wanted) const {
    std::string path = file;
    // Callers may write "/proc/cpuinfo"; the root already ends in the slash.
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    const std::optional<std::string> content = readFile(path);
    if (!content)
        return std::nullopt;
    std::istringstream lines(*content);
    std::string key;
    std::string value;
    for (std::string line; std::getline(lines, line);) {
        // In a file that repeats its keys per processor, the first processor's value is the
        // answer.
        if (splitKeyValue(line, key, value) && key == wanted)
            return value;
    }
    return std::nullopt;
}

int SystemFigures::processorCount() const {
    const std::optional<std::string> content = readFile("proc/cpuinfo");
    if (!content)
        return 0;
    int count = 0;
    std::istringstream lines(*content);
    std::string key;
    std::string value;
    for (std::string line; std::getline(lines, line);)
        count += splitKeyValue(line, key, value) && key == "processor" ? 1 : 0;
    return count;
}

int SystemFigures::packageCount() const {
    const std::optional<std::string> content = readFile("proc/cpuinfo");
    if (!content)
        return 0;
    std::set<std::string> packages;
    std::istringstream lines(*content);
    std::string key;
    std::string value;
    for (std::string line; std::getline(lines, line);) {
        if (splitKeyValue(line, key, value) && key == "physical id")
            packages.insert(value);
    }
    // 0 is kept for an unreadable file; a readable one without ids counts as one package.
    return packages.empty() ? 1 : int(packages.size());
}

int SystemFigures::coreCount() const {
    const std::optional<std::string> content = readFile("proc/cpuinfo");
    if (!content)
        return 0;
    // One "cpu cores" value per package, repeated on every processor of that package.
    std::set<std::string> seenPackages;
    std::string package = "0";
    int cores = 0;
    std::istringstream lines(*content);
    std::string key;
    std::string value;
    for (std::string line; std::getline(lines, line);) {
        if (!splitKeyValue(line, key, value))
            continue;
        if (key == "physical id")
            package = value;
        // insert() runs just for "cpu cores" lines and succeeds once per package. Two packages of
        // 8 cores with 32 processors thus give 8 + 8 = 16. This counts on "physical id" standing
        // before "cpu cores" in an entry; without ids, package "0" stands for all.
        if (key == "cpu cores" && seenPackages.insert(package).second)
            cores += parseNumber<int>(value).value_or(0);
    }
    return cores > 0 ? cores : processorCount();
}

std::optional<std::string> SystemFigures::dmiValue(const char* name) const {
    const std::optional<std::string> content = readFile(std::string("sys/class/dmi/id/") + name);
    if (!content)
        return std::nullopt;
    // The kernel ends the value with a newline, and some boards leave it blank.
    std::string value = trimmed(*content);
    if (value.empty())
        return std::nullopt;
    return value;
}
