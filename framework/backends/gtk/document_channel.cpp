/*
 * Serves a line-based question and answer protocol on a Unix socket, driven by GLib's main loop.
 * Each accepted connection gets a heap-allocated conversation that reads a line, parses it, asks
 * the decide callback, writes the reply and only then reads again. The channel keeps a set of its
 * live conversations and each points back at it, so whichever ends first has to break that link.
 */
#include "document_channel.hpp"

#include <charconv>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

namespace framework::gtk {

// Kept alive by its own chain of reads: one read is pending between callbacks, and the callback
// that ends the chain frees it. A null channel means the channel has been destroyed.
struct Conversation {
    DocumentChannel* channel;
    GSocketConnection* connection;
    GDataInputStream* input;
    GCancellable* cancellable;
};

// Call this only when no read is pending, since that read's callback would be handed the freed
// conversation.
void end_conversation(Conversation* conversation) {
    // A channel that closed first has let go of its conversations already.
    if (conversation->channel != nullptr) {
        conversation->channel->m_conversations.erase(conversation);
    }
    g_object_unref(conversation->input);
    g_object_unref(conversation->connection);
    g_object_unref(conversation->cancellable);
    delete conversation;
}

std::unique_ptr<DocumentChannel> DocumentChannel::open(Decide decide, std::string& error) {
    // From here on an early return destroys the channel, and the destructor undoes only the steps
    // whose members have been set.
    std::unique_ptr<DocumentChannel> channel(new DocumentChannel(std::move(decide)));
    const char* base = g_get_user_runtime_dir();
    gchar* pattern = g_build_filename(base, "framework-filter-XXXXXX", nullptr);
    // Replaces the X's in the pattern in place, so the path is copied only after this succeeds.
    if (g_mkdtemp_full(pattern, 0700) == nullptr) {
        error = std::string("could not create the document filter's folder in ") + base;
        g_free(pattern);
        return nullptr;
    }
    channel->m_directory = pattern;
    g_free(pattern);
    gchar* socket_path = g_build_filename(channel->m_directory.c_str(), "socket", nullptr);
    channel->m_socket_path = socket_path;
    g_free(socket_path);

    channel->m_service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(channel->m_socket_path.c_str());
    GError* failure = nullptr;
    const gboolean added = g_socket_listener_add_address(
        G_SOCKET_LISTENER(channel->m_service), address, G_SOCKET_TYPE_STREAM,
        G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &failure);
    g_object_unref(address);
    if (!added) {
        error = std::string("could not open the document filter's socket: ") + failure->message;
        g_error_free(failure);
        return nullptr;
    }
    // The handler holds a plain pointer to the channel. Moving the unique_ptr out doesn't move the
    // object, and the destructor disconnects the handler.
    g_signal_connect(channel->m_service, "incoming", G_CALLBACK(on_incoming), channel.get());
    g_socket_service_start(channel->m_service);
    return channel;
}

DocumentChannel::~DocumentChannel() {
    for (Conversation* conversation : m_conversations) {
        // Cancelling makes the pending read finish with an error in a later turn of the main loop.
        // on_line then sees the null channel and frees the conversation without touching the set
        // being walked here.
        conversation->channel = nullptr;
        g_cancellable_cancel(conversation->cancellable);
    }
    if (m_service != nullptr) {
        g_socket_service_stop(m_service);
        g_socket_listener_close(G_SOCKET_LISTENER(m_service));
        g_signal_handlers_disconnect_by_data(m_service, this);
        g_object_unref(m_service);
    }
    if (!m_socket_path.empty()) {
        // The socket file has to go first, because g_rmdir removes only an empty directory.
        g_unlink(m_socket_path.c_str());
    }
    if (!m_directory.empty()) {
        g_rmdir(m_directory.c_str());
    }
}

bool DocumentChannel::parse_question(const std::string& line, std::string& sequence,
                                     DocumentQuestion& question) {
    // Fields: sequence, page id, frame kind, redirect flag, then the URI (which has no spaces
    // only by convention, so it takes the rest of the line).
    std::size_t fields[4];
    std::size_t at = 0;
    // Records where each of the four fields ends; an empty field is malformed. In "7 12 m n x:y"
    // the ends are 1, 4, 6 and 8, so the URI starts at 9.
    for (auto& field_end : fields) {
        field_end = line.find(' ', at);
        if (field_end == std::string::npos || field_end == at) {
            return false;
        }
        at = field_end + 1;
    }
    sequence = line.substr(0, fields[0]);
    // The sequence is checked but stays text, as it is only echoed in the reply; its size is
    // therefore not bound by an integer type.
    for (const char digit : sequence) {
        if (digit < '0' || digit > '9') {
            return false;
        }
    }
    const char* page_begin = line.data() + fields[0] + 1;
    const char* page_end = line.data() + fields[1];
    const auto parsed = std::from_chars(page_begin, page_end, question.page_id);
    // from_chars stops quietly at the first non-digit, so the end pointer is compared too: "12x"
    // fails there, and a number too large for the page id fails through the error code.
    if (parsed.ec != std::errc{} || parsed.ptr != page_end) {
        return false;
    }
    const std::string frame = line.substr(fields[1] + 1, fields[2] - fields[1] - 1);
    const std::string redirect = line.substr(fields[2] + 1, fields[3] - fields[2] - 1);
    if ((frame != "m" && frame != "s") || (redirect != "r" && redirect != "n")) {
        return false;
    }
    question.frame = frame == "m" ? FrameKind::Main : FrameKind::Sub;
    question.redirect = redirect == "r";
    question.uri = line.substr(fields[3] + 1);
    return !question.uri.empty();
}

gboolean DocumentChannel::on_incoming(GSocketService* /*service*/, GSocketConnection* connection,
                                      GObject* /*source*/, gpointer self) noexcept {
    auto* channel = static_cast<DocumentChannel*>(self);
    // The service drops its reference to the connection once the signal handler returns, so the
    // conversation takes its own.
    auto* conversation = new Conversation{
        channel, G_SOCKET_CONNECTION(g_object_ref(connection)),
        g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))),
        g_cancellable_new()};
    g_data_input_stream_set_newline_type(conversation->input, G_DATA_STREAM_NEWLINE_TYPE_LF);
    channel->m_conversations.insert(conversation);
    channel->read_next(conversation);
    return TRUE;
}

void DocumentChannel::read_next(Conversation* conversation) {
    g_data_input_stream_read_line_async(conversation->input, G_PRIORITY_HIGH,
                                        conversation->cancellable, on_line, conversation);
}

void DocumentChannel::on_line(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    auto* conversation = static_cast<Conversation*>(data);
    gsize length = 0;
    gchar* line =
        g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
    if (line == nullptr || conversation->channel == nullptr) {
        g_free(line);
        // The web process went away (or the channel closed): nothing more will be asked here.
        end_conversation(conversation);
        return;
    }
    std::string sequence;
    DocumentQuestion question;
    DocumentAnswer answer = DocumentAnswer::Refuse;
    const bool parsed = parse_question(std::string(line, length), sequence, question);
    g_free(line);
    if (!parsed) {
        end_conversation(conversation);
        return;
    }
    std::string response_uri;
    // This runs as a callback from C code and is noexcept, so an exception escaping the decide
    // callback would end the program; it becomes a refusal without an address instead.
    try {
        answer = conversation->channel->m_decide(question, response_uri);
    } catch (...) {
        answer = DocumentAnswer::Refuse;
        response_uri.clear();
    }
    // A refusal always names its address; without one the extension uses its own fallback.
    std::string reply = sequence + " " + static_cast<char>(answer);
    if (answer == DocumentAnswer::Refuse && !response_uri.empty()) {
        reply += " " + response_uri;
    }
    reply += "\n";
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(conversation->connection));
    if (!g_output_stream_write_all(output, reply.data(), reply.size(), nullptr, nullptr, nullptr)) {
        end_conversation(conversation);
        return;
    }
    // Asking for the next line only after the reply is written keeps answers in the order of the
    // questions and leaves one read pending at a time.
    conversation->channel->read_next(conversation);
}

} // namespace framework::gtk
