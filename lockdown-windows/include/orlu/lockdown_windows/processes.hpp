#pragma once
// The process monitor: closes the applications that could help a candidate during the sitting,
// and again whenever they reappear; and the names of those running, for the briefing.

#include "orlu/core/integrity_event.hpp"
#include "orlu/core/lockdown.hpp"
#include "orlu/lockdown_windows/calls/processes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orlu::lockdown_windows {

inline constexpr std::array<std::string_view, 77> DISALLOWED_APPLICATIONS = {
    "obs64.exe",
    "obs32.exe",
    "Streamlabs OBS.exe",
    "bdcam.exe",
    "CamRecorder.exe",
    "CamtasiaStudio.exe",
    "SnagitCapture.exe",
    "Snagit32.exe",
    "ShareX.exe",
    "Greenshot.exe",
    "Lightshot.exe",
    "Loom.exe",
    "SnippingTool.exe",
    "ScreenClippingHost.exe",
    "TeamViewer.exe",
    "AnyDesk.exe",
    "rustdesk.exe",
    "ToDesk.exe",
    "parsecd.exe",
    "moonlight.exe",
    "remoting_host.exe",
    "SRServer.exe",
    "ScreenConnect.ClientService.exe",
    "vncserver.exe",
    "winvnc.exe",
    "tvnserver.exe",
    "mstsc.exe",
    "quickassist.exe",
    "Discord.exe",
    "DiscordPTB.exe",
    "DiscordCanary.exe",
    "Teams.exe",
    "ms-teams.exe",
    "Zoom.exe",
    "Skype.exe",
    "slack.exe",
    "Telegram.exe",
    "WhatsApp.exe",
    "Signal.exe",
    "Element.exe",
    "webexmta.exe",
    "PhoneExperienceHost.exe",
    "YourPhone.exe",
    "ChatGPT.exe",
    "claude.exe",
    "Copilot.exe",
    "M365Copilot.exe",
    "Grammarly.Desktop.exe",
    "AutoHotkey.exe",
    "AutoHotkey32.exe",
    "AutoHotkey64.exe",
    "AutoHotkeyU64.exe",
    "espanso.exe",
    "TextExpander.exe",
    "PhraseExpress.exe",
    "Breevy.exe",
    "barrier.exe",
    "barriers.exe",
    "synergy.exe",
    "synergyc.exe",
    "input-leap.exe",
    "deskflow.exe",
    "MouseWithoutBorders.exe",
    "MouseWithoutBordersHelper.exe",
    "Ditto.exe",
    "chrome.exe",
    "msedge.exe",
    "firefox.exe",
    "brave.exe",
    "opera.exe",
    "vivaldi.exe",
    "arc.exe",
    "Taskmgr.exe",
    "procexp.exe",
    "procexp64.exe",
    "SystemInformer.exe",
    "ProcessHacker.exe"};

// The Windows shell hosts that tick closes when they hold the foreground against the exam window.
inline constexpr std::array<std::string_view, 5> SHELL_HOSTS = {
    "SearchApp.exe", "SearchHost.exe", "ScreenClippingHost.exe", "ShellExperienceHost.exe",
    "StartMenuExperienceHost.exe"};

// The most OriginalFilename lookups one scan makes.
inline constexpr std::size_t LOOKUPS_PER_SCAN = 25;

inline constexpr std::string_view LOCKDOWN_TARGET = "orlu_lockdown_windows::lockdown";

// What a scan knows of one process.
struct ProcessInfo {
    std::string exe_name;
    std::optional<std::string> original_filename;
    bool operator==(const ProcessInfo&) const = default;
};

// Lower-cased executable names, looked up by exact equality.
using NameSet = std::set<std::string, std::less<>>;

// The table lower-cased, sorted by bytes, without duplicates.
NameSet disallowed_names();

// Orders texts by their full lower-case forms, byte by byte; negative, zero or positive.
int compare_names_ignoring_case(std::string_view a, std::string_view b);

// The part of the image path after its last backslash.
std::optional<std::string> process_file_name(ProcessCalls& machine, std::uint32_t pid);
// One of SHELL_HOSTS, ASCII case folded.
bool is_shell_host(std::string_view file_name) noexcept;
// The image file name, or "process {pid}".
std::string application_name(ProcessCalls& machine, std::uint32_t pid);
// The OriginalFilename as it is matched: trimmed, lower-cased and without a final ".mui".
std::string original_filename_key(std::string_view original_filename);

// A cache entry: what was learnt of the process, whether that makes it disallowed (the table is
// fixed, so the answer holds while the entry does), and the scan that last saw it.
struct CachedProcess {
    std::uint32_t pid = 0;
    ProcessInfo info;
    bool disallowed = false;
    std::uint64_t scan = 0;
    bool operator==(const CachedProcess&) const = default;
};

// The process monitor's memory between scans.
struct ProcessMonitor {
    NameSet disallowed = disallowed_names();
    // In the order of the last snapshot: the system lists processes in a stable order, so a scan
    // over a steady list finds every entry at the next place it looks.
    std::vector<CachedProcess> process_cache;
    std::uint64_t scans = 0;
    std::map<std::uint32_t, bool> reported_processes;
    bool report_only = false;
};

// One pass over the running processes: closes (or, with report_only, only reports) every
// disallowed one, appends ProcessClosed events and sets ProcessMonitor through update_measure.
void scan_processes(ProcessCalls& machine, ProcessMonitor& monitor, LockdownReport& report,
                    std::vector<IntegrityEvent>& events);

// The display names of the running disallowed applications, sorted and deduplicated.
std::vector<std::string> applications(ProcessCalls& machine, const NameSet& disallowed);

} // namespace orlu::lockdown_windows
