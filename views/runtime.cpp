// The views runtime's entry points: the command texts that set up each open,
// the view objects and their methods. Built as ZAZIVU32.DLL on Windows and
// libzazivu32.so elsewhere; it reaches files only through the public orxio
// API.
//
// Text results are global memory blocks on Windows (the library frees them
// with GlobalFree) and malloc blocks elsewhere, handed back to OrxFreeText.
// The reason of the last refused command is kept for OrxLastError.
#include "view_object.h"

#include <orxio/views_runtime.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <windows.h>
#define RUNTIME_EXPORT extern "C" __declspec(dllexport)
#else
#define RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace views {
namespace {

// The state lives as long as the process: the library closes views that a
// caller left open while the process exits, after this file's statics would
// have been destroyed.
struct State {
    // A source that is itself a view comes back into the runtime on the
    // same thread: the lock lets it through.
    std::recursive_mutex lock;
    Session session;
    std::map<int32_t, std::unique_ptr<ViewObject>> objects;
    int32_t lastObject = 0;
    std::string lastError;
};

State &TheState() {
    static State *state = new State;
    return *state;
}

int32_t Refuse(const std::string &reason) {
    TheState().lastError = reason;
    return 0;
}

int32_t ReturnText(ORX_VIEWS_COMMAND *c, const std::string &text) {
#ifdef _WIN32
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char *block = handle ? static_cast<char *>(GlobalLock(handle)) : nullptr;
#else
    char *block = static_cast<char *>(std::malloc(text.size() + 1));
#endif
    if (!block)
        return Refuse("out of memory");
    std::memcpy(block, text.c_str(), text.size() + 1);
    c->resultType = ORX_VIEWS_TEXT;
    c->resultLength = static_cast<int32_t>(text.size());
    c->resultValue = reinterpret_cast<intptr_t>(block);
    return ORX_VIEWS_OK;
}

std::string TextArgument(const ORX_VIEWS_COMMAND *c, int i) {
    if (i >= c->argumentCount || c->arguments[i].type != ORX_VIEWS_TEXT || !c->arguments[i].value ||
        c->arguments[i].length < 0)
        return std::string();
    return std::string(reinterpret_cast<const char *>(c->arguments[i].value),
                       static_cast<size_t>(c->arguments[i].length));
}

int32_t IntegerArgument(const ORX_VIEWS_COMMAND *c, int i) {
    return i < c->argumentCount && c->arguments[i].type != ORX_VIEWS_TEXT ? static_cast<int32_t>(c->arguments[i].value)
                                                                          : 0;
}

// The text between a pair of quotes starting at at, with doubled quotes
// inside read as one; at moves past the closing quote.
bool Quoted(const std::string &text, size_t &at, std::string &out) {
    if (at >= text.size() || text[at] != '"')
        return false;
    out.clear();
    for (++at; at < text.size(); ++at) {
        if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
                out += '"';
                ++at;
                continue;
            }
            ++at;
            return true;
        }
        out += text[at];
    }
    return false;
}

// prefix """folder1\"" ""folder2\"""
bool Prefix(const std::string &list) {
    size_t at = 0;
    std::string inner;
    if (!Quoted(list, at, inner) || at != list.size())
        return false;
    TheState().session = Session{};
    size_t i = 0;
    while (i < inner.size()) {
        if (inner[i] == ' ') {
            ++i;
            continue;
        }
        std::string folder;
        if (!Quoted(inner, i, folder))
            return false;
        TheState().session.folders.push_back(folder);
    }
    return true;
}

// %c$="company";%u$="user"
bool CompanyAndUser(const std::string &text) {
    size_t at = 4;
    std::string company, user;
    if (text.compare(0, 4, "%c$=") != 0 || !Quoted(text, at, company) || text.compare(at, 5, ";%u$=") != 0)
        return false;
    at += 5;
    if (!Quoted(text, at, user) || at != text.size())
        return false;
    TheState().session.company = company;
    TheState().session.user = user;
    return true;
}

int32_t Execute(const std::string &text) {
    if (text.compare(0, 7, "prefix ") == 0)
        return Prefix(text.substr(7)) ? ORX_VIEWS_OK : Refuse("bad prefix text");
    if (text == "SET_PARAM 'XI'") {
        TheState().session.fastRead = true;
        return ORX_VIEWS_OK;
    }
    if (text.compare(0, 15, "SET_PARAM 'IZ'=") == 0) {
        TheState().session.trimColumns = text.substr(15) == "1";
        return ORX_VIEWS_OK;
    }
    if (text.compare(0, 15, "SET_PARAM 'XF'=") == 0) {
        TheState().session.fillBlocks = text.substr(15) == "1";
        return ORX_VIEWS_OK;
    }
    if (CompanyAndUser(text))
        return ORX_VIEWS_OK;
    return Refuse("unknown command text");
}

int32_t CallMethod(ORX_VIEWS_COMMAND *c, ViewObject &view) {
    const std::string method = c->name ? c->name : "";
    if (method == "Open") {
        std::string reason;
        return view.Open(TextArgument(c, 0), reason) ? ORX_VIEWS_OK : Refuse(reason);
    }
    if (method == "ReadBlock$") {
        std::string block;
        return view.ReadBlock(IntegerArgument(c, 0), block) ? ReturnText(c, block) : Refuse("cannot read the source");
    }
    if (method == "ReadFirst$")
        return ReturnText(c, view.ReadFirst(TextArgument(c, 0)));
    if (method == "GetKey$")
        return ReturnText(c, view.CurrentKey());
    if (method == "GetFakeDictEntry$")
        return ReturnText(c, view.DictionaryEntry(IntegerArgument(c, 0)));
    if (method == "Restrict")
        return view.Restrict(IntegerArgument(c, 0), IntegerArgument(c, 1), TextArgument(c, 2))
                   ? ORX_VIEWS_OK
                   : Refuse("unknown operator");
    if (method == "ClearRestrict") {
        view.ClearRestrict();
        return ORX_VIEWS_OK;
    }
    return Refuse("no method " + method);
}

int32_t Command(ORX_VIEWS_COMMAND *c) {
    switch (c->code) {
    case ORX_VIEWS_EXECUTE:
        return Execute(TextArgument(c, 0));
    case ORX_VIEWS_CREATE_OBJECT: {
        if (!c->name || std::strcmp(c->name, "*views/view") != 0)
            return Refuse("no such class");
        int32_t number = TheState().lastObject + 1;
        while (number <= 0 || TheState().objects.count(number))
            number = number <= 0 ? 1 : number + 1;
        TheState().objects[number] = std::make_unique<ViewObject>(TheState().session);
        TheState().lastObject = number;
        c->resultType = ORX_VIEWS_INTEGER;
        c->resultValue = number;
        return ORX_VIEWS_OK;
    }
    case ORX_VIEWS_GET_PROPERTY:
        if (!TheState().objects.count(c->object) || !c->name || std::strcmp(c->name, "Version") != 0)
            return Refuse("no such property");
        c->resultType = ORX_VIEWS_INTEGER;
        c->resultValue = 1;
        return ORX_VIEWS_OK;
    case ORX_VIEWS_DROP_OBJECT:
        return TheState().objects.erase(c->object) ? ORX_VIEWS_OK : Refuse("no such object");
    case ORX_VIEWS_CALL_METHOD: {
        auto found = TheState().objects.find(c->object);
        return found == TheState().objects.end() ? Refuse("no such object") : CallMethod(c, *found->second);
    }
    default:
        return Refuse("unknown command code");
    }
}

} // namespace
} // namespace views

RUNTIME_EXPORT int32_t OrxInitializeViews(void) { return ORX_VIEWS_OK; }

RUNTIME_EXPORT int32_t OrxCommand(ORX_VIEWS_COMMAND *command) {
    if (!command)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(views::TheState().lock);
    return views::Command(command);
}

RUNTIME_EXPORT int32_t OrxUnInitialize(void) {
    std::lock_guard<std::recursive_mutex> lock(views::TheState().lock);
    views::TheState().objects.clear();
    return ORX_VIEWS_OK;
}

// The reason the last command was refused (for tools and tests).
RUNTIME_EXPORT const char *OrxLastError(void) { return views::TheState().lastError.c_str(); }

#ifndef _WIN32
RUNTIME_EXPORT void OrxFreeText(void *text) { std::free(text); }
#endif
