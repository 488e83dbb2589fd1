#pragma once

#include <QString>

namespace Vorazar {

// The looping gesture example's timing: eased 0...1 progress over a 4-second loop (rest, forward,
// hold, back, rest). Any elapsed time is accepted; negative or non-finite ones give 0.
namespace FeatureDemoTimeline {
double progress(double elapsed);
}

// One moment of the scripted Mission Control example: a 6-second script played twice per
// 12-second cycle, first closing one window, then quitting its app. Made only from an elapsed
// time; a negative or non-finite one is treated as 0.
struct MissionControlDemoFrame {
    explicit MissionControlDemoFrame(double elapsed);

    bool quitsApp = false;
    double pointerProgress = 0; // 0...1, exactly 1 once the pointer rests on the window
    double windowOpacity = 1; // of the window or windows the scenario removes
    bool keyIsPressed = false;
    QString caption; // one of four fixed texts, never localised

    bool operator==(const MissionControlDemoFrame &) const = default;

    static QString hoverCaption();
    static QString closeCaption();
    static QString quitCaption();
    static QString resetCaption();
};

} // namespace Vorazar
