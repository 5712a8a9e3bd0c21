// The UI-process half of the document filter: a private Unix socket on which the web-process
// extension asks about each document request and waits for the answer. Questions are answered
// on the main thread (the socket is served from the main context), where the web view's handlers
// run.
#pragma once

#include <cstdint>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <set>
#include <string>

namespace framework::gtk {

enum class DocumentAnswer : char { Allow = 'A', Refuse = 'F', Cancel = 'C' };

enum class FrameKind { Main, Sub };

struct DocumentQuestion {
    std::uint64_t page_id = 0;
    FrameKind frame = FrameKind::Main;
    bool redirect = false;
    std::string uri;
};

class DocumentChannel {
public:
    // A refusal names, in `response_uri`, the address the request is rewritten to.
    using Decide =
        std::function<DocumentAnswer(const DocumentQuestion&, std::string& response_uri)>;

    // Opens the socket in a fresh directory that only this user can enter. Empty on failure, with
    // the reason in `error`.
    static std::unique_ptr<DocumentChannel> open(Decide decide, std::string& error);

    ~DocumentChannel();
    DocumentChannel(const DocumentChannel&) = delete;
    DocumentChannel& operator=(const DocumentChannel&) = delete;

    // The directory the web process's sandbox must see, and the socket in it.
    [[nodiscard]] const std::string& directory() const { return m_directory; }
    [[nodiscard]] const std::string& socket_path() const { return m_socket_path; }

    // Parses one question line ("<sequence> <page> <m|s> <r|n> <uri>"); false when malformed.
    static bool parse_question(const std::string& line, std::string& sequence,
                               DocumentQuestion& question);

private:
    explicit DocumentChannel(Decide decide) : m_decide(std::move(decide)) {}

    static gboolean on_incoming(GSocketService* service, GSocketConnection* connection,
                                GObject* source, gpointer self) noexcept;
    void read_next(struct Conversation* conversation);
    friend void end_conversation(struct Conversation* conversation);
    static void on_line(GObject* source, GAsyncResult* result, gpointer data) noexcept;

    Decide m_decide;
    std::string m_directory;
    std::string m_socket_path;
    GSocketService* m_service = nullptr;
    std::set<struct Conversation*> m_conversations;
};

} // namespace framework::gtk
