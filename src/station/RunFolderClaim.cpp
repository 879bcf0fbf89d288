// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/RunFolderClaim.h"

#include "platform/vcl/Exception.h"
#include "platform/win/FileSystem.h"
#include "platform/win/services/EventLog.h"

#include <QTimer>

#include <utility>

namespace {

// "lapsecam, process 1234" as the kernel tells who holds a claim.
std::string HolderOf(const win::FolderClaim& claim)
{
    // A holder with pid 1234 and no known name gives "another running program: process 1234"; pid
    // 0 leaves just the general words.
    std::string holder = "another running program";
    if (claim.holderPid() != 0)
        holder += ": " + (claim.holderName().empty() ? std::string() : claim.holderName() + ", ") +
                  "process " + std::to_string(claim.holderPid());
    return holder;
}

} // namespace

// The lock is tried in a local claim first, so a refusal throws with m_claim still as it was.
void RunFolderClaim::Claim(const std::string& folder)
{
    // A roll-over into the same folder keeps the claim it already holds.
    if (m_claim.covers(folder))
        return;
    win::FolderClaim claim(folder);
    if (claim.holds()) {
        m_claim = std::move(claim);
        qCInfo(lcRecording, "Claimed the folder %s for this run", folder.c_str());
        return;
    }
    if (claim.heldByAnother()) {
        const std::string message = "The folder " + folder + " is being recorded into by " +
                                    HolderOf(claim) +
                                    ". Stop that recording or choose another folder.";
        qCWarning(lcRecording, "Start refused: %s", message.c_str());
        throw vcl::Exception(message);
    }
    // A file system without locks must not keep the user from recording.
    m_claim = win::FolderClaim();
    qCWarning(lcRecording, "Recording into %s without a claim on it: %s", folder.c_str(),
              claim.result().error().c_str());
}

// Answers with a reason where Claim throws: RunFile::Open asks during a frame tick and turns the
// reason into a reported failure.
std::optional<std::string> RunFolderClaim::ClaimLate(const std::string& folder)
{
    // A folder that does not exist cannot be claimed yet; the caller goes on and its own open
    // decides.
    if (m_claim.covers(folder) || !DirectoryExists(folder))
        return std::nullopt;
    win::FolderClaim claim(folder);
    if (claim.heldByAnother())
        return "the folder " + folder + " is being recorded into by " + HolderOf(claim);
    if (claim.holds()) {
        m_claim = std::move(claim);
        qCInfo(lcRecording, "Claimed the folder %s for this run", folder.c_str());
    }
    // Also reached when the lock could not be taken but nobody else holds it: the run goes on
    // unclaimed.
    return std::nullopt;
}

void RunFolderClaim::DropWhenStopped(QObject* context, std::function<bool()> stopped)
{
    // The zero timer fires only from the event loop, so stopped() sees the state after a Stop and
    // Start in one handler. The lambda holds this, which must therefore live as long as context.
    QTimer::singleShot(0, context, [this, stopped = std::move(stopped)] {
        if (stopped() && m_claim.holds()) {
            qCInfo(lcRecording, "Released the folder %s", m_claim.folder().c_str());
            m_claim = win::FolderClaim();
        }
    });
}
