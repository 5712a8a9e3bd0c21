#pragma once
// A lockdown for the shell's tests: it records every call in a shared journal (which outlives the
// object, so a test can still read it after the slot destroyed the lockdown) and hands out the
// events and applications the test gives it.

#include "orlu/core/lockdown.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orlu::testing {

struct LockdownJournal {
    std::mutex lock;
    std::vector<std::string> calls; // "apply", "tick", "restore", "applications", "destroyed"
    std::vector<IntegrityEvent> next_tick_events;
    std::vector<std::string> applications;
    bool applied = false;
    int restores_that_did_something = 0;

    std::vector<std::string> snapshot() {
        std::lock_guard guard(lock);
        return calls;
    }
    int count(std::string_view call) {
        std::lock_guard guard(lock);
        int n = 0;
        for (const auto& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
};

class TestLockdown final : public Lockdown {
public:
    explicit TestLockdown(std::shared_ptr<LockdownJournal> journal)
        : m_journal(std::move(journal)) {}
    ~TestLockdown() override {
        restore(); // as every lockdown does before it goes
        std::lock_guard guard(m_journal->lock);
        m_journal->calls.emplace_back("destroyed");
    }

    LockdownReport apply(ExamWindowHandle) override {
        restore();
        std::lock_guard guard(m_journal->lock);
        m_journal->calls.emplace_back("apply");
        m_journal->applied = true;
        auto report = fresh_report();
        for (auto measure : WINDOWS_MEASURES)
            report.measures.insert_or_assign(measure, Outcome::applied());
        return report;
    }
    std::vector<IntegrityEvent> tick() override {
        std::lock_guard guard(m_journal->lock);
        m_journal->calls.emplace_back("tick");
        return std::exchange(m_journal->next_tick_events, {});
    }
    [[nodiscard]] LockdownReport report() const override { return fresh_report(); }
    void restore() override {
        std::lock_guard guard(m_journal->lock);
        m_journal->calls.emplace_back("restore");
        if (m_journal->applied) {
            m_journal->applied = false;
            ++m_journal->restores_that_did_something;
        }
    }
    std::vector<std::string> applications() override {
        std::lock_guard guard(m_journal->lock);
        m_journal->calls.emplace_back("applications");
        return m_journal->applications;
    }

private:
    std::shared_ptr<LockdownJournal> m_journal;
};

} // namespace orlu::testing
