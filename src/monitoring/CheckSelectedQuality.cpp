/*
 * Builds a text profile of the machine and splits it back into fields. composeReport asks
 * SystemFigures for the figures and adds a line for those that have a value; getSysParam then cuts
 * the values out again by tag. Both sides take their tags from kFields, so a tag changed there
 * changes writer and reader together. The helpers return an empty optional for a figure that
 * cannot be had, which keeps its line out of the report.
 */
#include "monitoring/CheckSelectedQuality.h"

#include "platform/desktop/SystemFigures.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

struct Field {
    const char* tag;
    std::string CheckSelectedQuality::*member;
};

// composeReport picks entries by position, so the order here has to match the indexes 0 to 6 used
// there.
constexpr Field kFields[] = {
    {"Model Name: ", &CheckSelectedQuality::m_modelName},
    {"Model Identifier: ", &CheckSelectedQuality::m_modelIdentifier},
    {"Processor Name: ", &CheckSelectedQuality::m_processorName},
    {"Processor Speed: ", &CheckSelectedQuality::m_processorSpeed},
    {"Number Of Processors: ", &CheckSelectedQuality::m_numberOfProcessors},
    {"Total Number Of Cores:", &CheckSelectedQuality::m_totalNumberOfCores},
    {"Memory: ", &CheckSelectedQuality::m_memory},
};

void addLine(std::string& report, const char* tag, const std::optional<std::string>& value) {
    if (value)
        report += std::string("      ") + tag + *value + "\n";
}

std::optional<std::string> processorSpeed(const SystemFigures& figures) {
    const std::optional<std::string> mhz = figures.procValue("/proc/cpuinfo", "cpu MHz");
    if (!mhz)
        return std::nullopt;
    // std::stod throws on text that is not a number or is out of range; the figure is then left
    // out like a missing one.
    try {
        const double value = std::stod(*mhz);
        char text[32];
        // The kernel's figure is in MHz: 3400.000 becomes "3.40 GHz", 800.000 becomes "800 MHz".
        if (value >= 1000)
            std::snprintf(text, sizeof text, "%.2f GHz", value / 1000);
        else
            std::snprintf(text, sizeof text, "%.0f MHz", value);
        return std::string(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> memoryText(const SystemFigures& figures) {
    const std::optional<int64_t> kb = figures.physicalMemoryKb();
    if (!kb)
        return std::nullopt;
    // 1048576 KB make one GB and the quotient is rounded: 16303428 KB is about 15.55, reported as
    // "16 GB".
    return std::to_string(std::llround(double(*kb) / 1048576.0)) + " GB";
}

std::optional<std::string> countText(int count) {
    if (count <= 0)
        return std::nullopt;
    return std::to_string(count);
}

} // namespace

CheckSelectedQuality::CheckSelectedQuality(std::string rootFolder) : m_root(std::move(rootFolder)) {}

std::string CheckSelectedQuality::findTag(const std::string& text, const std::string& tag,
                                          const std::string& end) {
    const size_t start = text.find(tag);
    if (start == std::string::npos)
        return " - ";
    // The search starts at the tag itself, so an end text inside the tag puts stop before
    // valueStart and gives the fallback. An end directly after the tag gives an empty string.
    const size_t stop = text.find(end, start);
    if (stop == std::string::npos)
        return " - ";
    const size_t valueStart = start + tag.size();
    if (stop < valueStart)
        return " - ";
    return text.substr(valueStart, stop - valueStart);
}

std::string CheckSelectedQuality::composeReport() const {
    const SystemFigures figures(m_root);
    std::string report;
    addLine(report, kFields[0].tag, figures.dmiValue("product_name"));
    addLine(report, kFields[1].tag, figures.dmiValue("product_version"));
    addLine(report, kFields[2].tag, figures.procValue("/proc/cpuinfo", "model name"));
    addLine(report, kFields[3].tag, processorSpeed(figures));
    // The package count is reported only when the processor count could be read too; otherwise 0
    // makes countText leave the line out.
    addLine(
        report, kFields[4].tag,
        countText(figures.packageCount() > 0 && figures.processorCount() > 0 ? figures.packageCount() : 0));
    // The tag carries no blank of its own; the report line has one, as the value reads " 2".
    const std::optional<std::string> cores = countText(figures.coreCount());
    addLine(report, kFields[5].tag, cores ? std::optional<std::string>(" " + *cores) : std::nullopt);
    addLine(report, kFields[6].tag, memoryText(figures));
    return report;
}

bool CheckSelectedQuality::getSysParam() {
    const std::string report = composeReport();
    if (report.empty())
        return false;
    // All seven fields are overwritten here, those without a line with " - ", so no value of an
    // earlier call lingers.
    for (const Field& field : kFields)
        this->*field.member = findTag(report, field.tag, "\n");
    return true;
}
