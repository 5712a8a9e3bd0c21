#include "orlu/lockdown_windows/processes.hpp"

#include "orlu/base/log.hpp"
#include "orlu/lockdown_windows/text.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace orlu::lockdown_windows {
namespace {

constexpr std::string_view MUI_SUFFIX = ".mui";

struct Match {
    std::string_view name;
    std::uint32_t pid;
    bool closed;
};

} // namespace

NameSet disallowed_names() {
    NameSet names;
    for (const auto name : DISALLOWED_APPLICATIONS)
        names.insert(to_lower(name));
    return names;
}

int compare_names_ignoring_case(std::string_view a, std::string_view b) {
    const std::string lower_a = to_lower(a);
    const std::string lower_b = to_lower(b);
    const int order = lower_a.compare(lower_b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::optional<std::string> process_file_name(ProcessCalls& machine, std::uint32_t pid) {
    auto path = machine.process_image_path(pid);
    if (!path)
        return std::nullopt;
    const auto slash = path->rfind('\\');
    if (slash == std::string::npos)
        return path;
    return path->substr(slash + 1);
}

bool is_shell_host(std::string_view file_name) noexcept {
    return std::any_of(SHELL_HOSTS.begin(), SHELL_HOSTS.end(), [&](std::string_view host) {
        return equals_ignoring_ascii_case(file_name, host);
    });
}

std::string application_name(ProcessCalls& machine, std::uint32_t pid) {
    if (auto name = process_file_name(machine, pid))
        return std::move(*name);
    return fmt::format("process {}", pid);
}

std::string original_filename_key(std::string_view original_filename) {
    std::string key = to_lower(trim_white_space(original_filename));
    if (key.size() >= MUI_SUFFIX.size() &&
        std::string_view(key).substr(key.size() - MUI_SUFFIX.size()) == MUI_SUFFIX)
        key.resize(key.size() - MUI_SUFFIX.size());
    return key;
}

void scan_processes(ProcessCalls& machine, ProcessMonitor& monitor, LockdownReport& report,
                    std::vector<IntegrityEvent>& events) {
    auto snapshot = machine.process_snapshot();
    if (!snapshot) {
        update_measure(report, Measure::ProcessMonitor, Error{snapshot.error().text()}, events);
        return;
    }

    // Identify and match. A cache hit (same id, same name) costs no lookup and already knows
    // whether the process is disallowed; at most LOOKUPS_PER_SCAN of the others are looked up,
    // the earliest-listed first, and the rest match by their name alone for this scan.
    const std::uint64_t scan = ++monitor.scans;
    const std::uint32_t own_pid = machine.current_process_id();
    const auto is_disallowed = [&](std::string_view key) {
        return monitor.disallowed.find(key) != monitor.disallowed.end();
    };
    auto& cache = monitor.process_cache;
    constexpr std::size_t NOT_CACHED = static_cast<std::size_t>(-1);
    // Where each listed process stands in the cache; the cache is put back into snapshot order
    // only when the list changed.
    std::vector<std::size_t> places;
    bool reordered = false;
    std::size_t cursor = 0;
    std::vector<Match> matches;
    std::string key;
    std::size_t lookups = 0;
    for (std::size_t i = 0; i < snapshot->size(); ++i) {
        const SnapshotEntry& entry = (*snapshot)[i];
        std::size_t place = NOT_CACHED;
        if (cursor < cache.size() && cache[cursor].pid == entry.pid) {
            place = cursor;
        } else {
            for (std::size_t j = 0; j < cache.size(); ++j) {
                if (cache[j].pid == entry.pid && cache[j].scan != scan) {
                    place = j;
                    break;
                }
            }
        }
        if (place != NOT_CACHED && cache[place].info.exe_name != entry.exe_name)
            place = NOT_CACHED; // A new process under an old id: the old entry goes.
        bool disallowed = false;
        if (place != NOT_CACHED) {
            cache[place].scan = scan;
            disallowed = cache[place].disallowed;
            cursor = place + 1;
        } else {
            to_lower_into(entry.exe_name, key);
            disallowed = is_disallowed(key);
            if (lookups < LOOKUPS_PER_SCAN) {
                ++lookups;
                std::optional<std::string> original;
                if (auto path = machine.process_image_path(entry.pid))
                    original = machine.version_string(*path, "OriginalFilename");
                if (!disallowed && original)
                    disallowed = is_disallowed(original_filename_key(*original));
                place = cache.size();
                cache.push_back(CachedProcess{
                    entry.pid, ProcessInfo{entry.exe_name, std::move(original)}, disallowed, scan});
            }
        }
        if (!reordered && place != i) {
            reordered = true;
            places.reserve(snapshot->size());
            for (std::size_t k = 0; k < i; ++k)
                places.push_back(k);
        }
        if (reordered)
            places.push_back(place);
        if (disallowed && entry.pid != own_pid)
            matches.push_back(Match{entry.exe_name, entry.pid, false});
    }
    // The new cache holds what this scan saw or looked up, in snapshot order; processes that
    // ended, or changed their name under the same id, leave it.
    if (!reordered) {
        cache.resize(snapshot->size());
    } else {
        std::vector<CachedProcess> rebuilt;
        rebuilt.reserve(snapshot->size());
        for (const std::size_t place : places)
            if (place != NOT_CACHED)
                rebuilt.push_back(std::move(cache[place]));
        cache = std::move(rebuilt);
    }

    for (Match& match : matches) {
        if (monitor.report_only)
            continue;
        if (auto closed = machine.terminate_process(match.pid); closed)
            match.closed = true;
        else
            ORLU_DEBUG(LOCKDOWN_TARGET, "could not close {} (process {}): {}", match.name,
                       match.pid, closed.error().text());
    }

    std::map<std::uint32_t, bool> reported;
    for (const Match& match : matches) {
        const auto before = monitor.reported_processes.find(match.pid);
        if (before == monitor.reported_processes.end()) {
            events.push_back(event::ProcessClosed{std::string(match.name), match.closed});
            reported[match.pid] = match.closed;
        } else if (!before->second && match.closed) {
            events.push_back(event::ProcessClosed{std::string(match.name), true});
            reported[match.pid] = true;
        } else {
            reported[match.pid] = before->second;
        }
    }
    monitor.reported_processes = std::move(reported);

    update_measure(report, Measure::ProcessMonitor, Result<void>{}, events);
}

std::vector<std::string> applications(ProcessCalls& machine, const NameSet& disallowed) {
    auto snapshot = machine.process_snapshot();
    if (!snapshot)
        return {};
    const std::uint32_t own_pid = machine.current_process_id();
    std::vector<std::string> names;
    for (const SnapshotEntry& entry : *snapshot) {
        if (entry.pid == own_pid || disallowed.find(to_lower(entry.exe_name)) == disallowed.end())
            continue;
        std::optional<std::string> name;
        if (auto path = machine.process_image_path(entry.pid))
            name = machine.version_string(*path, "FileDescription");
        if (!name) {
            std::string_view bare = entry.exe_name;
            if (bare.size() >= 4 &&
                equals_ignoring_ascii_case(bare.substr(bare.size() - 4), ".exe"))
                bare.remove_suffix(4);
            name = std::string(bare);
        }
        if (trim_white_space(*name).empty())
            continue;
        names.push_back(std::move(*name));
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return compare_names_ignoring_case(a, b) < 0;
    });
    std::vector<std::string> unique;
    for (auto& name : names) {
        if (!unique.empty() && equals_ignoring_ascii_case(unique.back(), name))
            continue;
        unique.push_back(std::move(name));
    }
    return unique;
}

} // namespace orlu::lockdown_windows
