#pragma once

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace Vorazar::Testing {

// Switches Qt's default locale (and the C locale where de_DE is installed) to German, whose
// decimal separator is a comma, for the lifetime of the object.
class GermanLocale {
public:
    GermanLocale()
        : m_previousQt(QLocale())
    {
        if (const char *current = std::setlocale(LC_ALL, nullptr))
            m_previousC = current;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~GermanLocale()
    {
        QLocale::setDefault(m_previousQt);
        std::setlocale(LC_ALL, m_previousC.c_str());
    }
    GermanLocale(const GermanLocale &) = delete;
    GermanLocale &operator=(const GermanLocale &) = delete;

private:
    QLocale m_previousQt;
    std::string m_previousC = "C";
};

// Runs check once as it is and once under German.
template <typename Check>
void inBothLocales(Check check)
{
    {
        SCOPED_TRACE("default locale");
        check();
    }
    {
        SCOPED_TRACE("German locale");
        GermanLocale german;
        check();
    }
}

} // namespace Vorazar::Testing
