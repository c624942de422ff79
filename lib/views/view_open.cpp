// Opening a view: bind the runtime, send the open's command texts, create
// the view object, check its version and open it by name.
//
// A view object that a later step refuses is dropped again, so that a
// failed open leaves nothing behind in the runtime.
#include "command_block.h"
#include "open_commands.h"
#include "view_driver.h"
#include "view_handle.h"
#include "view_name.h"
#include "views_section.h"

#include "core/errors.h"

#include <cstring>
#include <new>

namespace orx {
namespace {

// Drops the view object unless the open got through.
class ObjectGuard {
  public:
    explicit ObjectGuard(int32_t object) : object_(object) {}
    ~ObjectGuard() {
        if (object_ != 0)
            RuntimeCommand(ORX_VIEWS_DROP_OBJECT, object_, "").Run();
    }
    void Release() { object_ = 0; }

  private:
    int32_t object_;
};

// The caller's name is a view's when it holds "@": it stays as written,
// since it names no local file.
bool RouteViewName(Environment &, const char *name, bool, Detection &result) {
    if (!std::strchr(name, '@'))
        return false;
    if (std::strlen(name) >= kResolvedNameCapacity)
        RaiseOpenError(kErrLength);
    result.resolvedName = name;
    result.type = kTypeView;
    return true;
}

// Sends the open's texts, then creates, checks and opens the view object, all
// in one stay inside the views section: the settings and the company and
// user that the texts set are those of this open, not of one that another
// thread runs at the same time.
int32_t MakeViewObject(const std::string &loadFolder, const OpenSettings &settings, const ViewName &name) {
    ViewsScope wholeOpen;
    if (!BindRuntime(loadFolder, settings.folderList))
        RaiseOpenError(kErrCantOpen);
    for (const std::string &text : OpenCommandTexts(settings, name))
        Execute(text);
    const CommandResult created = RuntimeCommand(ORX_VIEWS_CREATE_OBJECT, 0, "*views/view").Run();
    if (!created.ok || created.number == 0)
        RaiseOpenError(kErrCantOpen);
    const int32_t object = static_cast<int32_t>(created.number);
    ObjectGuard dropOnFailure(object);
    const CommandResult version = RuntimeCommand(ORX_VIEWS_GET_PROPERTY, object, "Version").Run();
    if (!version.ok || version.number < 1)
        RaiseOpenError(kErrViewVersion);
    if (!RuntimeCommand(ORX_VIEWS_CALL_METHOD, object, "Open").Text(name.view).Run().ok)
        RaiseOpenError(kErrCantOpen);
    dropOnFailure.Release();
    return object;
}

} // namespace

Handle *OpenView(const OpenRequest &request) {
    ViewName name;
    if (!SplitViewName(request.resolvedName, name) || name.view.empty())
        RaiseOpenError(kErrCantOpen);
    Environment &env = *request.env;
    OpenSettings settings;
    std::string loadFolder;
    {
        EnvSection section(env);
        settings.prefixFolders = env.text6;
        settings.folderList = env.text7;
        loadFolder = env.text8;
    }
    settings.fastRead = env.fastRead.load() == 1;
    const int32_t object = MakeViewObject(loadFolder, settings, name);
    ObjectGuard dropOnFailure(object);

    std::unique_ptr<ViewHandle> h(new (std::nothrow) ViewHandle);
    if (h)
        h->ownBlock.reset(new (std::nothrow) FileControlBlock);
    if (!h || !h->ownBlock)
        RaiseOpenError(kErrNoMemory);
    h->ownBlock->resolvedPath = request.resolvedName;
    h->fcb = h->ownBlock.get();
    h->driver = &TheViewDriver();
    h->env = &env;
    // Writes reach the driver, which refuses them as a view's (error 5).
    h->openedForWriting = true;
    h->type = kTypeView;
    h->object = object;
    RegisterHandle(*h);
    dropOnFailure.Release();
    CountOpenViews(1);
    return h.release();
}

void RegisterViewDriver(DriverRegistry &registry) {
    registry.AddType(kTypeView, &OpenView);
    registry.AddNameRoute(&RouteViewName);
}

} // namespace orx
