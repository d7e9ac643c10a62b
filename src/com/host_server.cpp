#include "com/host_server.h"

#include <windows.h>
// needs windows.h first
#include <oleauto.h>

#include <cwchar>
#include <memory>

#include "automation/runtime.h"
#include "com/com_support.h"
#include "com/point_prompt.h"
#include "com/served_object.h"
#include "dxf/dxf_store.h"
#include "host/drawing_host.h"
#include "host/workbook_host.h"

namespace com {

using automation::CallKind;
using automation::Variant;
using automation::operator""_member;

namespace {

// Refuses incoming calls while the server plays a busy application.
struct BusyFilter : IMessageFilter {
    explicit BusyFilter(ServerContext& served) : context(served) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return queryOne<IMessageFilter>(this, iid, IID_IMessageFilter, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return context.refusing(true) ? SERVERCALL_RETRYLATER : SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override { return DWORD(-1); }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
    }
    ServerContext& context;
};

std::string describe(const Variant& value) {
    std::string out(automation::typeName(value.type()));
    if (value.isArray()) {
        const automation::Array& array = value.toArray();
        out += "<" + std::string(automation::typeName(array.elementType)) + ">";
        if (array.table)
            out += "(" + std::to_string(array.rows) + "x" + std::to_string(array.columns) +
                   " from " + std::to_string(array.lowerBound) + ")";
        out += "[";
        for (std::size_t i = 0; i < array.items.size(); ++i)
            out += (i ? "," : "") + describe(array.items[i]);
        return out + "]";
    }
    if (value.isObject()) return out;
    if (!value.isEmpty()) out += ":" + value.toText();
    return out;
}

// GetPoint in the server: the points a test queued come first; after them a user at the screen
// types the point into the prompt window, and a server nobody attends fails the pick.
class ServerPicker : public host::PointPicker {
  public:
    explicit ServerPicker(bool attended) : attended_(attended) {}

    void pushPoint(double x, double y, double z) { queue_.pushPoint(x, y, z); }
    void pushCancel() { queue_.pushCancel(); }
    std::size_t pending() const { return queue_.pending(); }

    std::optional<std::array<double, 3>> pickPoint(std::string_view prompt) override {
        if (queue_.pending() > 0) return queue_.pickPoint(prompt);
        if (attended_) return prompt_.pickPoint(prompt);
        throw host::NoPointInput(
            "No point can be picked in this host: nobody is at its screen to type one, and no "
            "point was queued for it");
    }

  private:
    bool attended_;
    host::ScriptedPicker queue_;
    PointPromptWindow prompt_;
};

// The state of one server process.
struct Server {
    ServerOptions options;
    ServerContext context;
    automation::InProcessRuntime runtime;
    std::shared_ptr<host::DrawingHost> drawing;
    std::shared_ptr<host::WorkbookHost> workbook;
    std::shared_ptr<ServerPicker> picker;
    IDispatch* application = nullptr;  // registered as the running instance
    DWORD applicationCookie = 0;
    // The application was visible at some time (the user's, or a client showed it): it then
    // stays when its last client lets go, as the applications do.
    bool shown = false;
    bool connected = false;  // a client has held one of its objects
    bool ending = false;
    UINT_PTR idleTimer = 0;
    UINT_PTR quitTimer = 0;
    DWORD factoryCookie = 0;
    DWORD controlCookie = 0;

    const ServedClass& served() const { return servedClass(options.kind); }

    bool visibleNow() const {
        if (drawing) return drawing->running() && drawing->visible();
        return workbook->application() && workbook->application()->visible();
    }

    // No longer the running instance that GetActiveObject finds: a server on its way out
    // must not be found by the next client.
    void withdraw() {
        if (factoryCookie) CoRevokeClassObject(factoryCookie);
        factoryCookie = 0;
        if (applicationCookie) RevokeActiveObject(applicationCookie, nullptr);
        applicationCookie = 0;
        if (controlCookie) RevokeActiveObject(controlCookie, nullptr);
        controlCookie = 0;
    }

    // Ends the server: once no client holds anything, or after a grace time when a call
    // (Quit) ended it: COM sends the call's answer after the call has returned, and the end
    // of the process must not cut it off.
    void end(bool answering) {
        withdraw();
        ending = true;
        if (!answering && context.connections() == 0) {
            PostQuitMessage(0);
        } else if (!quitTimer) {
            quitTimer = SetTimer(nullptr, 0, 1000, nullptr);
        }
    }

    // The clients' connections changed to `count`.
    void connectionsNow(long count) {
        shown = shown || visibleNow();
        if (idleTimer) KillTimer(nullptr, idleTimer);
        idleTimer = 0;
        if (count > 0) {
            connected = true;
            return;
        }
        if (ending || (options.embedding && connected && !shown)) return end(false);
        if (options.lifetimeSeconds > 0)
            idleTimer = SetTimer(nullptr, 0, UINT(options.lifetimeSeconds) * 1000u, nullptr);
    }

    automation::ObjectRef startByUser() {
        if (drawing) return drawing->start(!options.noDrawing);
        workbook->startRunning(options.workbooks);
        return workbook->active();
    }
    automation::ObjectRef startForClient() {
        return drawing ? drawing->create() : workbook->create();
    }

    // Makes `app` the running instance that GetActiveObject finds.
    // Registered weakly: the table's own reference keeps no server running.
    HRESULT publish(const automation::ObjectRef& app) {
        application = context.toDispatch(app);
        if (workbook && workbook->application())
            workbook->application()->onQuit = [this](host::WorkbookApp&) { end(true); };
        return RegisterActiveObject(application, served().clsid, ACTIVEOBJECT_WEAK,
                                    &applicationCookie);
    }

    void quit() {
        if (drawing) drawing->quit();
        if (workbook) workbook->stop();
        end(true);
    }
};

// What tests ask of the server beside the application's own members.
class HostControl : public automation::Object {
  public:
    explicit HostControl(Server& server) : server_(server) {}

    Variant invoke(CallKind kind, automation::Member member, std::span<Variant> args) override {
        auto number = [&](std::size_t i) { return i < args.size() ? args[i].toDouble() : 0.0; };
        switch (member.hash()) {
            case "LiveObjects"_member:
                return Variant(std::int32_t(server_.context.liveObjects()));
            case "PushPoint"_member:
                server_.picker->pushPoint(number(0), number(1), number(2));
                return {};
            case "PushCancel"_member:
                server_.picker->pushCancel();
                return {};
            case "PendingPoints"_member:
                return Variant(std::int32_t(server_.picker->pending()));
            case "RefuseCalls"_member:
                server_.context.refuseCallsFor(DWORD(number(0)),
                                               args.size() > 1 && args[1].toBool());
                return {};
            case "TypeInformation"_member:  // Put false: objects give no type information
                if (kind == CallKind::Put && !args.empty())
                    server_.context.setTypeInformation(args.back().toBool());
                return {};
            case "Crash"_member:
                ExitProcess(3);
            case "Quit"_member:
                server_.quit();
                return {};
            case "Echo"_member:
                return Variant::array(automation::VarType::Variant,
                                      std::vector<Variant>(args.begin(), args.end()));
            case "Describe"_member: {
                std::string out;
                for (std::size_t i = 0; i < args.size(); ++i)
                    out += (i ? "|" : "") + describe(args[i]);
                return Variant(out);
            }
            case "EchoOut"_member:  // (value, out): out := value
                if (args.size() == 2) args[1] = args[0];
                return {};
            case "ApplicationVisible"_member:
                if (server_.drawing) return Variant(server_.drawing->visible());
                return Variant(server_.workbook->application() &&
                               server_.workbook->application()->visible());
            case "ApplicationWindowState"_member:
                if (server_.drawing) return Variant(std::int32_t(server_.drawing->windowState()));
                return Variant(server_.workbook->application()
                                   ? server_.workbook->application()->windowState()
                                   : std::int32_t(0));
            case "Sheets"_member: {
                auto app = server_.workbook ? server_.workbook->application() : nullptr;
                return Variant(app ? host::sheetsText(*app) : std::string());
            }
        }
        automation::throwNoSuchMember(member);
    }

  private:
    Server& server_;
};

// Starts the application when a client creates it, once.
class ApplicationFactory : public IClassFactory {
  public:
    explicit ApplicationFactory(Server& server) : server_(server) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return queryOne<IClassFactory>(this, iid, IID_IClassFactory, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!server_.application) {
            try {
                HRESULT hr = server_.publish(server_.startForClient());
                if (FAILED(hr)) return hr;
            } catch (const std::exception&) {
                return CO_E_SERVER_EXEC_FAILURE;
            }
        }
        return server_.application->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  private:
    Server& server_;
};

}  // namespace

bool unattendedByEnvironment() {
    const wchar_t* value = _wgetenv(L"PINMARK_UNATTENDED");
    return value && *value && std::wcscmp(value, L"0") != 0;
}

int serveHost(const ServerOptions& options) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int status = 0;
    {
        Server server;
        server.options = options;
        server.picker = std::make_shared<ServerPicker>(options.attended);
        if (options.kind == HostKind::Drawing) {
            server.drawing = host::DrawingHost::registerWith(server.runtime);
            server.drawing->setPointPicker(server.picker);
            server.drawing->setDocumentStore(std::make_shared<dxf::DxfStore>());
            server.drawing->setQuitObserver([&server] { server.end(true); });
        } else {
            server.workbook = host::WorkbookHost::registerWith(server.runtime);
        }
        BusyFilter filter(server.context);
        IMessageFilter* previous = nullptr;
        CoRegisterMessageFilter(&filter, &previous);

        server.context.setConnectionObserver(
            [&server](long count) { server.connectionsNow(count); });
        // The test controls keep no server running.
        auto controlObject = std::make_shared<HostControl>(server);
        server.context.leaveUncounted(controlObject->identity());
        IDispatch* control = server.context.toDispatch(controlObject);

        // The class first: a client that finds the controls can create the application.
        ApplicationFactory factory(server);
        if (options.embedding) {
            if (FAILED(CoRegisterClassObject(server.served().clsid, &factory, CLSCTX_LOCAL_SERVER,
                                             REGCLS_SINGLEUSE, &server.factoryCookie)))
                status = 2;
        } else if (FAILED(server.publish(server.startByUser()))) {
            status = 2;
        }
        server.shown = !options.embedding;
        RegisterActiveObject(control, server.served().controlClsid, ACTIVEOBJECT_STRONG,
                             &server.controlCookie);

        if (status == 0) {
            server.connectionsNow(server.context.connections());
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (message.message == WM_TIMER && message.hwnd == nullptr &&
                    message.wParam == server.idleTimer && server.idleTimer) {
                    KillTimer(nullptr, server.idleTimer);
                    server.idleTimer = 0;
                    if (server.context.connections() == 0) break;
                    continue;
                }
                if (message.message == WM_TIMER && message.hwnd == nullptr &&
                    message.wParam == server.quitTimer && server.quitTimer)
                    break;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }

        server.withdraw();
        if (server.application) CoDisconnectObject(server.application, 0);
        CoDisconnectObject(control, 0);
        if (server.application) server.application->Release();
        control->Release();
        CoRegisterMessageFilter(previous, nullptr);
        // While the objects' context is still there: COM lets go of every object a client
        // still held (their stubs) as it ends, and each tells the context it is gone.
        CoUninitialize();
    }
    return status;
}

}  // namespace com
