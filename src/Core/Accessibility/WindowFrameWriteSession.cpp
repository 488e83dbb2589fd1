/*
 * Keeps a table from process identifier to the action that undoes a suspension and the identifiers
 * of the sessions still open. Beginning a session adds a token and ending one removes it; the
 * action runs when the last token of a process goes, or when the whole table is restored. An entry
 * stays in the table only while it holds at least one token, so finding one means the process has
 * been through the suspend step already.
 */
#include "Core/Accessibility/WindowFrameWriteSession.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/AccessibilityValue.h"
#include "Core/Accessibility/EnhancedUIFrameTransaction.h"
#include "Platform/AXNames.h"

#include <ostream>
#include <utility>
#include <vector>

namespace Vorazar {

QString toString(const WindowFrameWriteSessionToken &token)
{
    return QStringLiteral("WindowFrameWriteSessionToken(%1, %2)")
        .arg(token.processIdentifier)
        .arg(token.id.toString(QUuid::WithoutBraces));
}

void PrintTo(const WindowFrameWriteSessionToken &token, std::ostream *os) { *os << toString(token).toStdString(); }

WindowFrameWriteSession::WindowFrameWriteSession(Suspend suspend, std::int32_t currentProcessIdentifier)
    : m_suspend(std::move(suspend))
    , m_currentProcessIdentifier(currentProcessIdentifier)
{
}

std::optional<WindowFrameWriteSession::Token> WindowFrameWriteSession::begin(std::optional<std::int32_t> pid)
{
    if (!pid || *pid <= 0 || *pid == m_currentProcessIdentifier)
        return std::nullopt;
    Token token{*pid, QUuid::createUuid()};
    auto entry = m_entries.find(*pid);
    if (entry == m_entries.end()) {
        // Runs before the entry exists, and only for a process without one. Without a suspend
        // function an empty action is stored, which is why both restore paths test the action
        // before calling it.
        RestoreAction restore = m_suspend ? m_suspend(*pid) : RestoreAction();
        entry = m_entries.emplace(*pid, Entry{std::move(restore), {}}).first;
    }
    entry->second.tokens.insert(token.id);
    return token;
}

void WindowFrameWriteSession::end(const std::optional<Token> &token)
{
    if (!token)
        return;
    const auto entry = m_entries.find(token->processIdentifier);
    // Removing by identifier makes a repeated end harmless: with sessions A and B open, ending A
    // twice takes out A once and leaves B holding the suspension.
    if (entry == m_entries.end() || !entry->second.tokens.remove(token->id))
        return;
    if (!entry->second.tokens.isEmpty())
        return;
    // Removed before the restore runs, so the table is consistent whatever the action does.
    RestoreAction restore = std::move(entry->second.restore);
    m_entries.erase(entry);
    if (restore)
        restore();
}

void WindowFrameWriteSession::restoreAll()
{
    // The actions are moved out and the table cleared before the first one runs, so an action that
    // reaches this table finds it empty and the loop never walks a changing map.
    std::vector<RestoreAction> actions;
    for (auto &[pid, entry] : m_entries)
        actions.push_back(std::move(entry.restore));
    m_entries.clear();
    for (const RestoreAction &restore : actions) {
        if (restore)
            restore();
    }
}

qsizetype WindowFrameWriteSession::sessionCount(std::int32_t processIdentifier) const
{
    const auto entry = m_entries.find(processIdentifier);
    return entry == m_entries.end() ? 0 : entry->second.tokens.size();
}

WindowFrameWriteSession::RestoreAction
WindowFrameWriteSession::suspendEnhancedUI(Platform::Accessibility &accessibility, std::int32_t processIdentifier)
{
    const AccessibilityElement application(accessibility, accessibility.applicationElement(processIdentifier));
    const QString &attribute = Platform::AXName::enhancedUserInterface;
    // Both callables hold their own copies of the element and the attribute name, because the
    // returned action runs long after this function's locals are gone.
    return EnhancedUIFrameTransaction::suspend(
        [application, attribute] {
            const Platform::AXReadResult result = application.readAttribute(attribute);
            return EnhancedUIFrameTransaction::ReadResult{result.error, AccessibilityValue::boolean(result.value)};
        },
        [application, attribute](bool value) { return application.setBool(value, attribute); });
}

} // namespace Vorazar
