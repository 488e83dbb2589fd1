#pragma once

#include <QList>
#include <QString>

#include <map>
#include <thread>

namespace Vorazar {

// The blocking waits of one thread (the main one: round trips to the display server, waits for
// the window manager or another program to answer), each noted by what waited, so that a stall
// can say what ran while the thread did not turn. Noted only on the thread that made it: a
// connection shared with a reader thread notes the main thread's waits alone. Not locked: that
// thread alone notes and takes.
class MainThreadWaits {
public:
    MainThreadWaits();

    // What waited (a function's name, as std::source_location gives it, or a name of ours, either
    // one that lives as long as the program) and for how long. Ignored on any other thread.
    void note(const char *what, double seconds);

    struct Total {
        QString what; // the function's qualified name without its namespace, return type and parameters
        double seconds = 0;
        int count = 0;
        bool operator==(const Total &) const = default;
    };
    // The waits noted since the last take, the longest in all first; forgotten here.
    QList<Total> take();

    // "X11ClientKeyGrabs::refresh 620ms/48, sendAndSettle 100ms/1", the longest first, as many
    // as fit in `maximumLength`; "none" where nothing waited.
    static QString describe(const QList<Total> &totals, int maximumLength);
    // "std::optional<bool> Vorazar::X11Foo::bar(int) const" → "X11Foo::bar".
    static QString shortName(const char *what);

private:
    std::thread::id m_owner;
    std::map<const char *, Total> m_totals;
};

} // namespace Vorazar
