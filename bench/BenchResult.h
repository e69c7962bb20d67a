#pragma once

// The one result line every benchmark prints, so that a run of all of them reads as a table
// (bench/run-all.sh collects the lines):
//
//   RESULT | name | ours | reference | ratio | target | held | tool-started reference |
//
// `reference` times the same work as ours and nothing else (ffmpeg's own -benchmark real
// time, or a run of the tool without input frames subtracted; SQLite statements run in this
// process). `tool` is the reference as a user would time it on the command line, start-up
// included, when the bench has one. The ratio is ours / reference (or, for benches that run
// both sides in pairs, the median of the pairs' ratios); a target is held when the
// ratio is at most `target` (or at least, for figures where more is better, such as pictures
// per second). Where the reference does other work than ours, so that their ratio says little,
// the target is an absolute `limit` of our figure instead (printed with its unit). Figures
// without a reference print their absolute value with an empty ratio.

#include <cmath>
#include <cstdio>
#include <string>

namespace VarneskBench {

enum class Better { Lower, Higher };

struct Result
{
    std::string name;
    double ours = NAN;
    double reference = NAN;
    std::string unit = "s";
    double target = NAN; // limit of ours / reference
    double limit = NAN;  // or: limit of ours itself, in its unit
    Better better = Better::Lower;
    double tool = NAN;   // the tool-started reference, when there is one
    std::string note;    // what the target or the figures mean, briefly
    // Set by benches that time both sides in pairs of runs taken one right after the other:
    // the median of the pairs' own ratios, which the machine's drift between pairs does not
    // move. Used instead of ours / reference.
    double pairedRatio = NAN;
};

inline std::string FormatFigure(double value, const std::string& unit)
{
    if (std::isnan(value))
        return "-";
    char text[64];
    const int decimals = std::fabs(value) >= 100 ? 1 : std::fabs(value) >= 1 ? 2 : 3;
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit.c_str());
    return text;
}

inline double Ratio(const Result& result)
{
    if (!std::isnan(result.pairedRatio))
        return result.pairedRatio;
    return result.reference > 0 && !std::isnan(result.ours) ? result.ours / result.reference : NAN;
}

inline bool Held(const Result& result)
{
    if (!std::isnan(result.limit) && std::isnan(result.target))
        return result.better == Better::Lower ? result.ours <= result.limit : result.ours >= result.limit;
    const double ratio = Ratio(result);
    if (std::isnan(ratio) || std::isnan(result.target))
        return false;
    return result.better == Better::Lower ? ratio <= result.target : ratio >= result.target;
}

inline void Print(const Result& result)
{
    const double ratio = Ratio(result);
    char ratioText[32] = "-";
    if (!std::isnan(ratio))
        std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    char targetText[32] = "-";
    const bool absolute = std::isnan(result.target) && !std::isnan(result.limit);
    if (!std::isnan(result.target))
        std::snprintf(targetText, sizeof targetText, "%s %.2f", result.better == Better::Lower ? "<=" : ">=",
                      result.target);
    else if (absolute)
        std::snprintf(targetText, sizeof targetText, "%s %s", result.better == Better::Lower ? "<=" : ">=",
                      FormatFigure(result.limit, result.unit).c_str());
    const char* held = absolute ? (Held(result) ? "yes" : "NO")
                       : std::isnan(result.target) || std::isnan(ratio) ? "-" : Held(result) ? "yes" : "NO";
    std::printf("RESULT | %-32s | %12s | %12s | %6s | %8s | %4s | %12s |%s%s\n", result.name.c_str(),
                FormatFigure(result.ours, result.unit).c_str(), FormatFigure(result.reference, result.unit).c_str(),
                ratioText, targetText, held, FormatFigure(result.tool, result.unit).c_str(),
                result.note.empty() ? "" : " ", result.note.c_str());
    std::fflush(stdout);
}

} // namespace VarneskBench
