// devserver: stands in for the maker's web application (the exam pages) and its GraphQL API, for
// the demo and the end-to-end tests. It listens on loopback only:
//   - the exam origin (TLS with a certificate made at test time), serving pages/ under the exam
//     paths and POST /graphql in the mode chosen at start;
//   - an "outside" origin (plain HTTP on a second port, and TLS on the port after it) that the
//     shell must never reach, so tests can prove that refused navigations, frames and downloads
//     never arrive.
// Every request is recorded; GET /__requests on the exam origin answers them as JSON. The exam
// pages report what they saw of the shell to GET /__seen?..., which is recorded like any request.
// The start page (/certifications/) can be any page of pages/certifications/ (--start), and
// another one from its second request on (--then), so a test picks what the shell meets first.
// Pages name the servers' addresses through placeholders: {{ORIGIN}}, {{OUTSIDE}},
// {{OUTSIDE_TLS}}, {{SIGN_IN}}.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8443;
    int outside_port = 8480;
    std::string cert;
    std::string key;
    std::string pages = ORLU_DEVSERVER_PAGES;
    std::string graphql = "id"; // id | outdated | errors | 500 | html502 | stall
    std::string launch_id = "dev-launch-0001";
    int stall_seconds = 60;      // how long a stalled answer or a slow page holds on, at most
    std::string ready_file;      // written once both ports listen
    std::string start = "index"; // the page served as the start page, first
    std::string then;            // the page served as the start page later; empty: `start`
};

// A page name of pages/certifications/: lower-case words joined by hyphens.
bool is_page_name(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class RequestLog {
public:
    void add(std::string origin, const httplib::Request& request) {
        std::lock_guard guard(m_lock);
        nlohmann::json params = nlohmann::json::object();
        for (const auto& [name, value] : request.params)
            params[name] = value;
        m_entries.push_back({{"origin", std::move(origin)},
                             {"method", request.method},
                             {"path", request.path},
                             {"params", std::move(params)},
                             {"user_agent", request.get_header_value("User-Agent")},
                             {"origin_header", request.get_header_value("Origin")},
                             {"body", request.body}});
    }
    nlohmann::json json() const {
        std::lock_guard guard(m_lock);
        return m_entries;
    }

private:
    mutable std::mutex m_lock;
    nlohmann::json m_entries = nlohmann::json::array();
};

std::atomic<bool> stopping{false};
httplib::Server* exam_server = nullptr;
httplib::Server* outside_server = nullptr;
httplib::Server* outside_tls_server = nullptr;

void on_signal(int) {
    stopping = true;
    if (exam_server != nullptr)
        exam_server->stop();
    if (outside_server != nullptr)
        outside_server->stop();
    if (outside_tls_server != nullptr)
        outside_tls_server->stop();
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

// Holds a response open for at most `seconds`, in short steps so that a stop ends it promptly.
void hold(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

std::string graphql_answer(const Options& options) {
    if (options.graphql == "outdated")
        return R"({"data":null,"errors":[{"message":"the API no longer accepts this version","extensions":{"code":"OUTDATED"}}]})";
    if (options.graphql == "errors")
        return R"({"data":null,"errors":[{"message":"exam environment unavailable"},{"message":"try later"}]})";
    nlohmann::json answer = {
        {"data",
         {{"launchCertificationExamEnvironment", {{"launch", {{"id", options.launch_id}}}}}}}};
    return answer.dump();
}

void serve_pages(httplib::Server& server, const Options& options, RequestLog& log) {
    server.set_pre_routing_handler([&log](const httplib::Request& request, httplib::Response&) {
        // A GraphQL call is recorded by its handler, once its body has been read.
        if (request.path != "/__requests" && request.path != "/graphql")
            log.add("exam", request);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get("/__requests", [&log](const httplib::Request&, httplib::Response& response) {
        response.set_content(log.json().dump(), "application/json");
    });

    server.Post("/graphql", [&options, &log](const httplib::Request& request,
                                             httplib::Response& response) {
        log.add("exam", request);
        if (options.graphql == "500") {
            response.status = 500;
            response.set_content(R"({"message":"internal error"})", "application/json");
        } else if (options.graphql == "html502") {
            response.status = 502;
            response.set_content("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
        } else if (options.graphql == "stall") {
            hold(options.stall_seconds);
            response.status = 504;
        } else {
            response.set_content(graphql_answer(options), "application/json");
        }
    });

    // A page that never finishes loading: its image's response is held open.
    server.Get("/certifications/slow-image.png",
               [&options](const httplib::Request&, httplib::Response& response) {
                   hold(options.stall_seconds);
                   response.status = 204;
               });

    // A file that would download.
    server.Get(
        "/certifications/results.pdf", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"results.pdf\"");
            response.set_content("%PDF-1.4\n% devserver\n", "application/pdf");
        });

    // What a page saw of the shell; the request log holds its parameters.
    server.Get("/__seen",
               [](const httplib::Request&, httplib::Response& response) { response.status = 204; });

    // Everything else: a page file, by path; "/x/" is "/x/index.html"; the start page is the
    // page the options name.
    auto start_requests = std::make_shared<std::atomic<int>>(0);
    server.Get(R"(/.*)", [&options, start_requests](const httplib::Request& request,
                                                    httplib::Response& response) {
        std::string path = request.path;
        if (path.find("..") != std::string::npos) {
            response.status = 400;
            return;
        }
        if (path == "/certifications" || path == "/certifications/") {
            const bool first = start_requests->fetch_add(1) == 0;
            const std::string& page = first || options.then.empty() ? options.start : options.then;
            path = "/certifications/" + page + ".html";
        } else if (path.empty() || path.back() == '/')
            path += "index.html";
        else if (path.find('.', path.rfind('/')) == std::string::npos)
            path += ".html";
        std::string body;
        if (!read_file(options.pages + path, body)) {
            response.status = 404;
            response.set_content("<!doctype html><title>Not found</title><p>Not found</p>",
                                 "text/html");
            return;
        }
        const std::string port = std::to_string(options.port);
        replace_all(body, "{{ORIGIN}}", "https://127.0.0.1:" + port);
        replace_all(body, "{{OUTSIDE}}",
                    "http://127.0.0.1:" + std::to_string(options.outside_port));
        replace_all(body, "{{OUTSIDE_TLS}}",
                    "https://127.0.0.1:" + std::to_string(options.outside_port + 1));
        replace_all(body, "{{SIGN_IN}}", "https://localhost:" + port + "/sign-in/");
        const auto type = path.ends_with(".js")    ? "text/javascript"
                          : path.ends_with(".css") ? "text/css"
                                                   : "text/html; charset=utf-8";
        response.set_header("Cache-Control", "no-store");
        response.set_content(body, type);
    });
}

void serve_outside(httplib::Server& server, RequestLog& log) {
    server.set_pre_routing_handler(
        [&log](const httplib::Request& request, httplib::Response& response) {
            log.add("outside", request);
            response.set_content("<!doctype html><title>Outside</title><p>outside the exam</p>",
                                 "text/html");
            return httplib::Server::HandlerResponse::Handled;
        });
}

int usage() {
    std::fprintf(
        stderr,
        "usage: devserver --cert FILE --key FILE [--host 127.0.0.1] [--port 8443]\n"
        "                 [--outside-port 8480] [--graphql id|outdated|errors|500|html502|stall]\n"
        "                 [--launch-id ID] [--stall-seconds N] [--pages DIR] [--ready-file FILE]\n"
        "                 [--start PAGE] [--then PAGE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--host")
            options.host = value;
        else if (arg == "--port")
            options.port = std::atoi(value.c_str());
        else if (arg == "--outside-port")
            options.outside_port = std::atoi(value.c_str());
        else if (arg == "--cert")
            options.cert = value;
        else if (arg == "--key")
            options.key = value;
        else if (arg == "--pages")
            options.pages = value;
        else if (arg == "--graphql")
            options.graphql = value;
        else if (arg == "--launch-id")
            options.launch_id = value;
        else if (arg == "--stall-seconds")
            options.stall_seconds = std::atoi(value.c_str());
        else if (arg == "--ready-file")
            options.ready_file = value;
        else if (arg == "--start")
            options.start = value;
        else if (arg == "--then")
            options.then = value;
        else
            return usage();
    }
    const std::vector<std::string> modes = {"id", "outdated", "errors", "500", "html502", "stall"};
    if (options.cert.empty() || options.key.empty() ||
        std::find(modes.begin(), modes.end(), options.graphql) == modes.end() ||
        !is_page_name(options.start) || (!options.then.empty() && !is_page_name(options.then)))
        return usage();
    // Loopback only: this server stands in for outside services and must never face a network.
    if (options.host != "127.0.0.1" && options.host != "::1" && options.host != "localhost") {
        std::fprintf(stderr, "devserver: listens on loopback only\n");
        return 2;
    }

    RequestLog log;
    httplib::SSLServer exam(options.cert.c_str(), options.key.c_str());
    if (!exam.is_valid()) {
        std::fprintf(stderr, "devserver: the certificate or key cannot be used\n");
        return 1;
    }
    httplib::Server outside;
    httplib::SSLServer outside_tls(options.cert.c_str(), options.key.c_str());
    serve_pages(exam, options, log);
    serve_outside(outside, log);
    serve_outside(outside_tls, log);
    exam_server = &exam;
    outside_server = &outside;
    outside_tls_server = &outside_tls;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    if (!exam.bind_to_port(options.host, options.port) ||
        !outside.bind_to_port(options.host, options.outside_port) ||
        !outside_tls.bind_to_port(options.host, options.outside_port + 1)) {
        std::fprintf(stderr, "devserver: cannot listen on %s:%d, :%d and :%d\n",
                     options.host.c_str(), options.port, options.outside_port,
                     options.outside_port + 1);
        return 1;
    }
    std::thread outside_thread([&] { outside.listen_after_bind(); });
    std::thread outside_tls_thread([&] { outside_tls.listen_after_bind(); });
    if (!options.ready_file.empty())
        std::ofstream(options.ready_file) << options.port << ' ' << options.outside_port << '\n';
    std::fprintf(stderr, "devserver: https://%s:%d/certifications/ (outside: http://%s:%d/)\n",
                 options.host.c_str(), options.port, options.host.c_str(), options.outside_port);
    exam.listen_after_bind();
    outside.stop();
    outside_tls.stop();
    outside_thread.join();
    outside_tls_thread.join();
    return 0;
}
