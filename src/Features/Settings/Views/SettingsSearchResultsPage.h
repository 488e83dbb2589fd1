#pragma once

#include "Features/Settings/SettingsSearchResult.h"
#include "Features/Settings/Views/SettingsPage.h"

#include <QAbstractButton>
#include <QList>

#include <functional>
#include <optional>

namespace Vorazar {

// One found setting: the page's symbol, the title, the page and detail below it, a chevron. The
// highlighted row carries an accent stroke.
class SettingsSearchResultRow final : public QAbstractButton {
public:
    // `symbol`: the section's symbol, drawn once for all the rows of a list.
    SettingsSearchResultRow(const SettingsSearchResult &result, bool highlighted, const QPixmap &symbol,
                            const SettingsEnvironment &environment, QWidget *parent = nullptr);

    static QPixmap symbol(SettingsSection section, const QPalette &palette);

    const SettingsSearchResult &result() const { return m_result; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsSearchResult m_result;
    bool m_highlighted;
};

// The detail column while a query is entered: "Search Results" with the count and the rows, or
// the empty state with "Clear Search".
class SettingsSearchResultsPage final : public SettingsPage {
public:
    struct Actions {
        std::function<void(const SettingsSearchResult &)> open;
        std::function<void()> clearSearch;
    };

    SettingsSearchResultsPage(SettingsPageHost &host, const SettingsEnvironment &environment, Actions actions,
                              QWidget *parent = nullptr);

    // Shows `results` for `query` with the row at `highlighted` marked; scrolls to the marked row
    // when it changed since the last call with results.
    void show(const QString &query, const QList<SettingsSearchResult> &results, std::optional<qsizetype> highlighted);

    QList<SettingsSearchResultRow *> rows() const { return m_rows; }
    QString countText() const;

    // "1 matching setting", else the count and " matching settings".
    static QString countText(qsizetype count);

private:
    SettingsSearchResultsPage(SettingsPageHost &host, const SettingsEnvironment &environment, Actions actions,
                              QWidget *column, QWidget *parent);
    void remeasure();
    // Centres the highlighted row when it changed since the last list with results.
    void scrollToHighlight(const QList<SettingsSearchResult> &results, std::optional<qsizetype> highlighted);

    QWidget *m_column;
    const SettingsEnvironment m_environment;
    Actions m_actions;
    QList<SettingsSearchResultRow *> m_rows;
    QLabel *m_count = nullptr;
    std::optional<QString> m_highlightedID;
    QString m_query;
};

} // namespace Vorazar
