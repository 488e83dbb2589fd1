#pragma once

#include "Platform/AXError.h"
#include "Platform/AXValue.h"

#include <QString>
#include <QStringList>

namespace Vorazar {

// The kinds of accessibility call the Sim answers, for scripting faults and reading the log.
enum class SimCall {
    any, // matches every kind (faults only)
    read, // one attribute
    batchRead, // several attributes in one call
    write, // setting an attribute
    settable, // asking whether an attribute is settable
    action, // performing an action; the fault's attribute is the action name
    windowNumber, // the window-number lookup
    hitTest, // the element at a position
};

QString toString(SimCall call);

// One scripted failure of an element (or of every element of an application, when added to
// the application). The first matching fault answers a call and is used up after `times`
// calls.
//
// A batch read fails as a whole for a fault without attribute; a fault that names one of
// the batch's attributes puts its error into that slot instead and the call succeeds.
struct SimFault {
    static constexpr int always = -1;

    SimCall call = SimCall::any;
    QString attribute; // empty: every attribute (or the whole batch)
    Platform::AXError error = Platform::AXError::cannotComplete;
    int times = 1; // calls it answers; `always` never runs out

    bool matches(SimCall kind, const QString &name) const
    {
        return (call == SimCall::any || call == kind) && (attribute.isEmpty() || attribute == name);
    }
};

// How a batch read delivers its list, to test callers against malformed answers.
enum class SimBatchShape {
    complete, // one value per name
    missingLast, // one value short
    notAList, // the call succeeds but delivers no list
};

QString toString(SimBatchShape shape);

// One accessibility call as the Sim answered it.
struct SimCallRecord {
    SimCall call = SimCall::read;
    Platform::AXElement element;
    QStringList attributes; // the attribute or action names of the call
    Platform::AXError error = Platform::AXError::success;

    bool operator==(const SimCallRecord &) const = default;
};

} // namespace Vorazar
