/*
 * Serves the test channel over a loopback socket. start_listener opens the socket, publishes its
 * port and hands the socket to a detached thread, which takes connections one at a time and
 * answers the lines of one chunk before it reads the next. While one client stays connected,
 * others wait in the backlog. Socket and port file are set up on the calling thread, so their
 * failures come back as its result.
 */
#include "listener.hpp"

#include <framework/detached_thread.hpp>

// winsock2.h must come before windows.h.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace orlu::test_channel {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine's main thread, short enough that a hung one is reported.
constexpr auto COMMAND_LIMIT = 20s;

std::string wsa_error(std::string_view call) {
    return std::string(call) + " failed: " + std::to_string(WSAGetLastError());
}

bool send_all(SOCKET socket, std::string_view text) {
    while (!text.empty()) {
        // send may take just part of the text, so the rest goes out in further rounds.
        const int sent = send(socket, text.data(), static_cast<int>(text.size()), 0);
        if (sent <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void serve_connection(SOCKET socket, const Channel& channel) {
    LineReader reader;
    char chunk[4096];
    for (;;) {
        const int received = recv(socket, chunk, sizeof chunk, 0);
        // 0 means the peer closed its side, a negative value an error; both end the connection,
        // and an unfinished line is dropped with the reader.
        if (received <= 0)
            return;
        for (const std::string& line : reader.add({chunk, static_cast<std::size_t>(received)}))
            if (!send_all(socket, channel.serve(line, COMMAND_LIMIT) + "\n"))
                return;
        // Checked after the complete lines are taken out, so it measures the unfinished rest
        // alone.
        if (reader.overlong())
            return;
    }
}

void accept_forever(SOCKET listener, std::shared_ptr<const Channel> channel) noexcept {
    for (;;) {
        const SOCKET connection = accept(listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET)
            return;
        serve_connection(connection, *channel);
        closesocket(connection);
    }
}

} // namespace

Result<void> start_listener(std::shared_ptr<const Channel> channel) {
    const char* port_file = std::getenv(std::string(PORT_FILE_VARIABLE).c_str());
    if (port_file == nullptr || *port_file == '\0')
        return make_error(std::string(PORT_FILE_VARIABLE) + " names no file");

    WSADATA data;
    // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before it
    // has succeeded.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return make_error("WSAStartup failed");
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return make_error(wsa_error("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname reads it back below.
    address.sin_port = 0;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0) {
        // The text is made first because closesocket may replace the last error.
        const std::string error = wsa_error("bind or listen");
        closesocket(listener);
        return make_error(error);
    }
    int length = sizeof address;
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string error = wsa_error("getsockname");
        closesocket(listener);
        return make_error(error);
    }

    // Written whole under another name first, so that a reader never sees half a number.
    const std::string partial = std::string(port_file) + ".partial";
    {
        // The block closes the stream before the rename, which Windows can refuse for an open
        // file.
        std::ofstream out(partial, std::ios::trunc);
        out << ntohs(address.sin_port) << "\n";
        if (!out.flush()) {
            closesocket(listener);
            return make_error("cannot write " + partial);
        }
    }
    if (!MoveFileExA(partial.c_str(), port_file, MOVEFILE_REPLACE_EXISTING)) {
        closesocket(listener);
        return make_error("cannot write " + std::string(port_file));
    }
    framework::start_detached([listener, channel = std::move(channel)]() mutable {
        accept_forever(listener, std::move(channel));
    });
    return {};
}

} // namespace orlu::test_channel
