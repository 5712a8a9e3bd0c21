/*
 * Plays a web engine inside a child window without rendering any page: it keeps an address,
 * reports navigation and load events to the core, and records what the program asked for. open()
 * creates the window and posts READY_MESSAGE, whose handling announces the webview and begins the
 * first load. Later navigations wait in m_pending, one posted message for each, and go through
 * begin_load: the handler is asked, the start is reported, and a posted FINISH_MESSAGE reports the
 * end. Window messages reach the object through the pointer in the window's user data, so that
 * pointer must be set before the procedure can do anything.
 */
#include "framework/origins.hpp"
#include "framework/win32_stand_in.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/base/win32/wide.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace framework::win32 {

namespace os = orlu::base::win32;
namespace {

constexpr wchar_t CLASS_NAME[] = L"FrameworkStandInEngine";
// Posted to the engine's own window, so that each step reaches the core from the loop, as a real
// engine's events do, and never from inside the call that caused it.
constexpr UINT READY_MESSAGE = WM_APP + 1;
constexpr UINT NAVIGATE_MESSAGE = WM_APP + 2;
constexpr UINT FINISH_MESSAGE = WM_APP + 3;

// A factor, not an amount: two steps in from 1.0 give 1.1 and then 1.21, and a step out divides by
// the same number.
constexpr double ZOOM_STEP = 1.1;

orlu::Result<const wchar_t*> register_class() {
    // The static runs the registration once, however many engines are opened. A failure is
    // remembered too, and every later call reports that same error.
    static const DWORD failure = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = DefWindowProcW; // replaced per window below
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = CLASS_NAME;
        return RegisterClassExW(&window_class) != 0 ? DWORD{0} : GetLastError();
    }();
    if (failure != 0)
        return orlu::make_error(os::failure("RegisterClassExW", failure));
    return CLASS_NAME;
}

// "scheme://host[:port]" of an address, or the whole address when it has no authority.
std::string_view origin_of(std::string_view url) noexcept {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return url;
    const auto path = url.find_first_of("/?#", scheme_end + 3);
    return url.substr(0, path);
}

// A light colour for each origin; the local pages are always the same one.
COLORREF background_for(std::string_view url) noexcept {
    if (is_local_url(url))
        return RGB(0xF4, 0xF1, 0xEA);
    // An FNV-1a hash, whose unsigned multiplication is meant to wrap. The same origin gives the
    // same colour in every run.
    std::uint32_t hash = 2166136261u;
    for (const char c : origin_of(url))
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // Six bits of the hash are added to 0xC0, so each channel lies between 192 and 255 and the
    // dark text stays readable.
    return RGB(0xC0 + (hash & 0x3F), 0xC0 + ((hash >> 8) & 0x3F), 0xC0 + ((hash >> 16) & 0x3F));
}

} // namespace

EngineKind stand_in_engine() {
    EngineKind kind;
    kind.name = "stand-in";
    kind.local_origin = std::string(LOCAL_HTTP_ORIGIN);
    kind.ipc_post_function = "(function(text){window.chrome.webview.postMessage(text);})";
    kind.create = [](const EngineSetup& setup) -> orlu::Result<std::unique_ptr<WebEngine>> {
        // Construction creates no window; open() does, and can report failure. If it fails, the
        // unique_ptr destroys the engine again.
        auto engine = std::make_unique<StandInEngine>(setup);
        ORLU_TRY(engine->open());
        return std::unique_ptr<WebEngine>(std::move(engine));
    };
    return kind;
}

orlu::Result<std::unique_ptr<Backend>> make_backend() {
    return make_backend(stand_in_engine());
}

// Looks only at direct children of the window, by class name. The answer is also null when the
// child's user data has been cleared by the destructor.
StandInEngine* StandInEngine::of(HWND framework_window) noexcept {
    HWND child = FindWindowExW(framework_window, nullptr, CLASS_NAME, nullptr);
    if (!child)
        return nullptr;
    return reinterpret_cast<StandInEngine*>(GetWindowLongPtrW(child, GWLP_USERDATA));
}

StandInEngine::StandInEngine(const EngineSetup& setup) : m_setup(setup) {}

StandInEngine::~StandInEngine() {
    if (m_child) {
        // Cleared first, because DestroyWindow sends messages while it runs; with no pointer
        // stored, procedure() hands them to the system instead of to an object being destroyed.
        SetWindowLongPtrW(m_child, GWLP_USERDATA, 0);
        DestroyWindow(m_child);
    }
}

orlu::Result<void> StandInEngine::open() {
    const wchar_t* class_name = ORLU_TRY(register_class());
    // Created with no size; nothing shows until resize() gives it its place.
    m_child = CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
                              0, m_setup.parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_child)
        return orlu::make_error(os::last_failure("CreateWindowExW"));
    // The pointer is stored before the procedure is replaced, so the first message that reaches
    // procedure() already finds its engine.
    SetWindowLongPtrW(m_child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    // The engine objects are ready once the window has been handed to the core.
    PostMessageW(m_child, READY_MESSAGE, 0, 0);
    return {};
}

const std::vector<InitScript>& StandInEngine::injected_scripts() const noexcept {
    return m_setup.options->init_scripts;
}

bool StandInEngine::start_navigation(std::string url) {
    return m_setup.window->navigation(url);
}

// The address is taken by value because callers pass m_address itself, which is overwritten here.
// For a local page the core is asked before the start is reported, so local_status() is already
// set when the handler runs; only the status of the answer is kept.
void StandInEngine::start_load(std::string url) {
    m_address = url;
    m_local_status.reset();
    if (is_local_url(url)) {
        LocalRequest request;
        request.url = url;
        m_local_status = m_setup.loop->serve_local(request).status;
    }
    InvalidateRect(m_child, nullptr, TRUE);
    m_setup.window->page_load(m_address, PageLoadEvent::Started);
}

void StandInEngine::finish_load(std::string url) {
    m_address = url;
    InvalidateRect(m_child, nullptr, TRUE);
    m_setup.window->page_load(m_address, PageLoadEvent::Finished);
}

// Runs all steps inside the call, whether or not loads are stalled. A refusal leaves the address
// and the painted page as they were.
bool StandInEngine::load(std::string url) {
    if (!start_navigation(url))
        return false;
    start_load(url);
    finish_load(url);
    return true;
}

void StandInEngine::begin_load(const std::string& url) {
    if (!start_navigation(url))
        return;
    start_load(url);
    // The message carries no address: the end is reported for whatever m_address holds when it
    // arrives.
    if (m_loads_finish)
        PostMessageW(m_child, FINISH_MESSAGE, 0, 0);
}

NewWindowResponse StandInEngine::request_new_window(std::string url, NewWindowFeatures features) {
    return m_setup.window->new_window(url, features);
}

bool StandInEngine::request_download(std::string url) {
    DownloadEvent event;
    event.kind = DownloadEvent::Kind::Requested;
    event.url = std::move(url);
    return m_setup.window->download(event);
}

void StandInEngine::finish_download(std::string url, bool success) {
    DownloadEvent event;
    event.kind = DownloadEvent::Kind::Finished;
    event.url = std::move(url);
    event.success = success;
    (void)m_setup.window->download(event);
}

void StandInEngine::send_ipc_text(std::string_view text, std::string_view page_url) {
    m_setup.window->ipc_message(text, page_url);
}

// Arguments that are not valid JSON are replaced by an empty object instead of throwing. A first
// call of "ping" with the default arguments sends {"args":{},"cmd":"ping","id":1}. The returned id
// is the one to pass to answer().
std::uint64_t StandInEngine::invoke(std::string_view page_url, std::string_view command,
                                    std::string_view args_json) {
    const auto id = m_next_call++;
    auto args = nlohmann::json::parse(args_json, nullptr, false);
    if (args.is_discarded())
        args = nlohmann::json::object();
    const nlohmann::json message = {{"id", id}, {"cmd", command}, {"args", std::move(args)}};
    send_ipc_text(message.dump(), page_url);
    return id;
}

std::optional<StandInEngine::Answer> StandInEngine::answer(std::uint64_t id) const {
    for (const auto& [call, answer] : m_answers)
        if (call == id)
            return answer;
    return std::nullopt;
}

// Returning true keeps the framework from evaluating the bridge's answer function, so answers are
// found through answer() and not among the evaluated scripts.
bool StandInEngine::deliver_ipc_answer(std::uint64_t id, bool ok, std::string_view value) {
    m_answers.emplace_back(id, Answer{ok, std::string(value)});
    return true;
}

// Success means queued, not loaded: url() keeps giving the old address until the message is
// handled. READY_MESSAGE was posted earlier, in open(), so the address from the options is begun
// before any navigation queued here.
orlu::Result<void> StandInEngine::navigate(std::string_view url) {
    m_navigations.emplace_back(url);
    m_pending.emplace_back(url);
    PostMessageW(m_child, NAVIGATE_MESSAGE, 0, 0);
    return {};
}

orlu::Result<void> StandInEngine::eval(std::string_view script) {
    m_scripts.emplace_back(script);
    return {};
}

// The navigation handler is not asked again for a reload. With no address yet, the call is only
// counted.
orlu::Result<void> StandInEngine::reload() {
    ++m_reloads;
    if (!m_address.empty()) {
        start_load(m_address);
        if (m_loads_finish)
            PostMessageW(m_child, FINISH_MESSAGE, 0, 0);
    }
    return {};
}

orlu::Result<void> StandInEngine::set_zoom(double factor) {
    // Written as a negation so that NaN is refused as well; factor <= 0 would let it through.
    if (!(factor > 0))
        return orlu::make_error("the zoom factor must be positive");
    m_zoom = factor;
    // The engine objects hold their own copy of the factor, which must change together with
    // m_zoom.
    m_engine.zoom_factor = factor;
    return {};
}

orlu::Result<std::string> StandInEngine::url() {
    return m_address;
}

std::optional<engine::PlatformWebview> StandInEngine::platform_webview() {
    // Before READY_MESSAGE has been handled there is no webview to give out.
    if (!m_ready)
        return std::nullopt;
    return m_engine.platform_webview();
}

void StandInEngine::resize(const RECT& bounds) noexcept {
    MoveWindow(m_child, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
}

void StandInEngine::focus() noexcept {
    SetFocus(m_child);
}

LRESULT CALLBACK StandInEngine::procedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept {
    auto* self = reinterpret_cast<StandInEngine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT StandInEngine::handle(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        switch (message) {
        case READY_MESSAGE:
            // Set before the callback, so that a platform_webview() call made from within it gets
            // an answer.
            m_ready = true;
            m_setup.window->webview_ready();
            begin_load(m_setup.options->url);
            return 0;
        case NAVIGATE_MESSAGE:
            if (!m_pending.empty()) {
                // Moved out and removed before the load begins, since a handler called during it
                // may navigate again and add to m_pending.
                const std::string url = std::move(m_pending.front());
                m_pending.pop_front();
                begin_load(url);
            }
            return 0;
        case FINISH_MESSAGE:
            finish_load(m_address);
            return 0;
        case WM_PAINT:
            paint();
            return 0;
        case WM_LBUTTONDOWN:
            // A click does not give a child window the focus by itself, and without focus no key
            // messages arrive.
            SetFocus(m_child);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            key(message, wparam, lparam);
            return 0;
        default:
            break;
        }
    } catch (const std::exception&) {
        // Nothing of a failed step may cross into the system; the page stays as it is.
    }
    return DefWindowProcW(m_child, message, wparam, lparam);
}

void StandInEngine::key(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    using namespace engine::key_event_kind;
    const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const std::int32_t kind =
        system ? (down ? SYSTEM_KEY_DOWN : SYSTEM_KEY_UP) : (down ? KEY_DOWN : KEY_UP);
    const auto virtual_key = static_cast<std::uint32_t>(wparam);
    const bool control = GetKeyState(VK_CONTROL) < 0;
    // Bit 30 tells that the key was already down before this message: set for the repeats of a
    // held key, clear for its first press.
    const bool was_down = (lparam & (1 << 30)) != 0;
    // The handlers see every key before any built-in action; one that marks it handled ends the
    // processing here, for system keys too.
    const auto outcome = m_engine.press_accelerator_key(kind, virtual_key, control, was_down);
    if (outcome.handled)
        return;
    if (system) {
        // Alt+F4 and the other system keys go on to the framework window.
        DefWindowProcW(m_child, message, wparam, lparam);
        return;
    }
    // The built-in keys act on the press alone; otherwise one stroke of F5 would reload twice.
    if (!down)
        return;
    // A setting nobody has touched counts as on.
    if (m_engine.browser_accelerator_keys_enabled.value_or(true) &&
        (virtual_key == VK_F5 || (control && virtual_key == 'R'))) {
        (void)reload();
        return;
    }
    if (m_setup.options->zoom_hotkeys && control) {
        if (virtual_key == VK_OEM_PLUS || virtual_key == VK_ADD)
            (void)set_zoom(m_zoom * ZOOM_STEP);
        else if (virtual_key == VK_OEM_MINUS || virtual_key == VK_SUBTRACT)
            (void)set_zoom(m_zoom / ZOOM_STEP);
        else if (virtual_key == '0' || virtual_key == VK_NUMPAD0)
            (void)set_zoom(1.0);
    }
}

void StandInEngine::paint() noexcept {
    PAINTSTRUCT paint{};
    // BeginPaint also marks the area as painted; without it the system would keep sending
    // WM_PAINT.
    HDC dc = BeginPaint(m_child, &paint);
    RECT client{};
    GetClientRect(m_child, &client);
    os::UniqueBrush brush(CreateSolidBrush(background_for(m_address)));
    FillRect(dc, &client, brush.get());
    SetBkMode(dc, TRANSPARENT);
    std::wstring text = os::wide(m_address);
    // Only a local page has a status, and a plain 200 is not shown; a missing page reads as its
    // address followed by (404).
    if (m_local_status && *m_local_status != 200)
        text += os::wide(fmt::format(" ({})", *m_local_status));
    // DT_NOPREFIX keeps an & in the address from turning into an underline, and DT_VCENTER works
    // only together with DT_SINGLELINE.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    EndPaint(m_child, &paint);
}

} // namespace framework::win32
