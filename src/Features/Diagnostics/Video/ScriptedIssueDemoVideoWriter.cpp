/*
 * Imitates a video writer without encoding or touching a file: it gives scripted answers and
 * records what it was asked. The writer and the registry share each script through a shared_ptr,
 * so the record can be read after the writer is gone. Access to a script's state goes through its
 * mutex, because the writer may run on a sample queue while another thread reads. Failures should
 * be scripted before the call they are meant for.
 */
#include "Features/Diagnostics/Video/ScriptedIssueDemoVideoWriter.h"

#include <QFileInfo>

namespace Vorazar {

// Must be set before the sink is created, since IssueDemoVideoSink::create is what adds the input.
void ScriptedIssueDemoVideoWriterScript::refuseInput()
{
    std::lock_guard lock(m_mutex);
    m_refusesInput = true;
}

void ScriptedIssueDemoVideoWriterScript::failStart(std::optional<ErrorChain> error)
{
    std::lock_guard lock(m_mutex);
    m_startFailure = std::move(error);
}

// Lets `successes` frames through and fails from the next one on; 0 fails the very first.
void ScriptedIssueDemoVideoWriterScript::failAppend(int successes, std::optional<ErrorChain> error)
{
    std::lock_guard lock(m_mutex);
    m_appendFailureAfter = successes;
    m_appendError = std::move(error);
}

void ScriptedIssueDemoVideoWriterScript::failFinish(ErrorChain error)
{
    std::lock_guard lock(m_mutex);
    m_finishError = std::move(error);
}

void ScriptedIssueDemoVideoWriterScript::scriptReadiness(QList<bool> answers)
{
    std::lock_guard lock(m_mutex);
    // Added behind answers still waiting, so repeated calls extend the script rather than replace
    // it.
    m_readiness.insert(m_readiness.end(), answers.begin(), answers.end());
}

std::optional<IssueDemoVideoSettings> ScriptedIssueDemoVideoWriterScript::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::optional<double> ScriptedIssueDemoVideoWriterScript::sessionStart() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionStart;
}

QList<double> ScriptedIssueDemoVideoWriterScript::appendedTimes() const
{
    std::lock_guard lock(m_mutex);
    // Returned by value under the lock, so later appends do not change the caller's list.
    return m_appendedTimes;
}

bool ScriptedIssueDemoVideoWriterScript::inputFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_inputFinished;
}

IssueDemoVideoWriter::Status ScriptedIssueDemoVideoWriterScript::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

ScriptedIssueDemoVideoWriter::ScriptedIssueDemoVideoWriter(std::shared_ptr<ScriptedIssueDemoVideoWriterScript> script)
    : m_script(std::move(script))
{
}

bool ScriptedIssueDemoVideoWriter::addVideoInput(const IssueDemoVideoSettings &settings)
{
    std::lock_guard lock(m_script->m_mutex);
    // A recorded setting means the single input is already taken, so a second call is refused as
    // well.
    if (m_script->m_refusesInput || m_script->m_settings)
        return false;
    m_script->m_settings = settings;
    return true;
}

bool ScriptedIssueDemoVideoWriter::startWriting()
{
    std::lock_guard lock(m_script->m_mutex);
    if (m_script->m_startFailure) {
        m_script->m_status = Status::failed;
        m_script->m_error = *m_script->m_startFailure;
        return false;
    }
    m_script->m_status = Status::writing;
    return true;
}

void ScriptedIssueDemoVideoWriter::startSession(double sourceTime)
{
    std::lock_guard lock(m_script->m_mutex);
    m_script->m_sessionStart = sourceTime;
}

bool ScriptedIssueDemoVideoWriter::isReadyForMoreMediaData() const
{
    std::lock_guard lock(m_script->m_mutex);
    if (m_script->m_readiness.empty())
        return true;
    // Uses up one answer per call, though the method is const, because the state lives in the
    // script. The sink asks once per fit sample: true, false, true drops the second of three, and
    // later ones find the writer ready.
    const bool ready = m_script->m_readiness.front();
    m_script->m_readiness.pop_front();
    return ready;
}

bool ScriptedIssueDemoVideoWriter::append(const QImage &image, double presentationTime)
{
    (void)image;
    std::lock_guard lock(m_script->m_mutex);
    // The recorded times serve as the success count. With 2, sizes 0 and 1 pass and size 2 fails;
    // a failed frame is not recorded, so later ones fail too.
    if (m_script->m_appendFailureAfter && m_script->m_appendedTimes.size() >= *m_script->m_appendFailureAfter) {
        m_script->m_status = Status::failed;
        m_script->m_error = m_script->m_appendError;
        return false;
    }
    m_script->m_appendedTimes.append(presentationTime);
    return true;
}

void ScriptedIssueDemoVideoWriter::markInputAsFinished()
{
    std::lock_guard lock(m_script->m_mutex);
    m_script->m_inputFinished = true;
}

void ScriptedIssueDemoVideoWriter::finishWriting(std::function<void()> completion)
{
    {
        // The lock ends with this block, before the completion runs on this same thread. The
        // sink's completion calls error(), which takes the same mutex and would deadlock if it
        // were still held.
        std::lock_guard lock(m_script->m_mutex);
        if (m_script->m_finishError) {
            m_script->m_status = Status::failed;
            m_script->m_error = m_script->m_finishError;
        } else {
            m_script->m_status = Status::completed;
        }
    }
    completion();
}

void ScriptedIssueDemoVideoWriter::cancelWriting()
{
    std::lock_guard lock(m_script->m_mutex);
    // Replaces an earlier failed status but leaves the error, so a cancelled writer can still say
    // what went wrong.
    m_script->m_status = Status::cancelled;
}

// Takes no lock here, as the script's status() takes it.
IssueDemoVideoWriter::Status ScriptedIssueDemoVideoWriter::status() const { return m_script->status(); }

std::optional<ErrorChain> ScriptedIssueDemoVideoWriter::error() const
{
    std::lock_guard lock(m_script->m_mutex);
    return m_script->m_error;
}

// Creates the script on first request, so it can be prepared before its writer exists. The
// reference stays good while the entry lives, as the script sits behind a shared_ptr. Scripts go
// by bare file name: two paths ending in the same name share one, and the second writer's input is
// refused.
ScriptedIssueDemoVideoWriterScript &ScriptedIssueDemoVideoWriters::script(const QString &fileName)
{
    auto &script = m_scripts[fileName];
    if (!script)
        script = std::make_shared<ScriptedIssueDemoVideoWriterScript>();
    return *script;
}

IssueDemoVideoWriterFactory ScriptedIssueDemoVideoWriters::factory()
{
    // The returned function holds this object by pointer, so the object must outlive it.
    return [this](QString filePath) -> std::expected<std::unique_ptr<IssueDemoVideoWriter>, ErrorChain> {
        const QString fileName = QFileInfo(filePath).fileName();
        // Recorded before the failure check, so refused attempts appear in the list too.
        m_created.append(filePath);
        if (auto failure = m_createFailures.find(fileName); failure != m_createFailures.end())
            return std::unexpected(*failure);
        // Called for its side effect: it makes sure an entry exists, without which the lookup
        // below would give a null script.
        script(fileName);
        return std::make_unique<ScriptedIssueDemoVideoWriter>(m_scripts.value(fileName));
    };
}

} // namespace Vorazar
