#pragma once

#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Vorazar {

// Where the programs a test starts write their sanitizer reports (AddressSanitizer, LeakSanitizer,
// UndefinedBehaviorSanitizer): a folder of the test's own, read before it goes, in place of a
// child's stderr that no one reads. Reports still unread when it goes fail the running test.
// Reading them needs awk.
//
//   SanitizerReports reports; // first, so it goes after the children
//   QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
//   reports.addTo(env);
class SanitizerReports {
public:
    SanitizerReports();
    ~SanitizerReports();
    SanitizerReports(const SanitizerReports &) = delete;
    SanitizerReports &operator=(const SanitizerReports &) = delete;

    // "NAME=value" entries: the sanitizer options this process has, with the reports sent here.
    // Programs built without sanitizers ignore them.
    QStringList environment() const;
    void addTo(QProcessEnvironment &environment) const;
    // The reports written since the last call, each under its file's name; empty when none. Leaks
    // that are wholly libdbus's or fontconfig's own are left out (scripts/lsan-filter), and a
    // report with nothing else is no report.
    QString takeNew();
    // Fails the running test with the reports written since the last call, if any.
    void expectNone();

private:
    QTemporaryDir m_dir;
    QSet<QString> m_read;
};

} // namespace Vorazar
