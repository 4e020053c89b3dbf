// Requests answered by the player: levels from the level list, clips found
// by path from level 0, movies loaded in a clip's place, and variables
// text parsed into the receiving clip, which then hears EVENT_DATA.
#include "shell/player_requests.h"

#include <cstring>

#include "player/player.h"
#include "script/form_data.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/object.h"
#include "script/targets.h"
#include "script/value.h"
#include "shell/downloads.h"
#include "shell/mail_address.h"

namespace qvz {

namespace {

// Carries out what a movie's scripts ask of the world outside it. A request enters through
// StartRequest or HostCommand, is checked and handed to the shared request code, which gets this
// object to call back for finding receivers, starting downloads and opening pages. ReceiverFor
// picks or creates what a load fills, and DeliverText brings loaded text to a clip's variables or
// to a script object. Receivers are named by level, path or object and looked up again when
// needed, since the clip behind a path can change while a load runs.
constexpr const char* BROWSER_SCHEMES[] = {"http://", "https://", "ftp://", MAIL_PREFIX};
constexpr const char* LOCAL_PAGE_ENDINGS[] = {".htm", ".html"};

bool EndsWithIgnoringCase(const std::string& text, const char* ending) {
    size_t n = std::strlen(ending);
    // The size test keeps the subtraction from wrapping. The tail is as long as the ending, so a
    // prefix match on it is a match of the whole.
    return text.size() >= n && HasPrefix(text.substr(text.size() - n), ending);
}

// Building a std::string from a null pointer is undefined, so null becomes empty text here.
std::string TextOf(const char* text) { return text ? text : ""; }

}  // namespace

// Web, FTP and mail addresses pass for any movie. A file address passes only when LocalMovieFolder
// finds a folder for the base address, and then only for a valid path with a page ending;
// everything else is refused.
bool BrowserAddressAllowed(const std::string& address, const std::string& baseUrl) {
    for (const char* scheme : BROWSER_SCHEMES)
        if (HasPrefix(address, scheme)) return true;
    if (LocalMovieFolder(baseUrl).empty()) return false;
    ParsedAddress parsed = ParseAddress(address);
    if (parsed.kind != ADDRESS_FILE || !parsed.valid) return false;
    for (const char* ending : LOCAL_PAGE_ENDINGS)
        if (EndsWithIgnoringCase(parsed.path, ending)) return true;
    return false;
}

// Registers itself with both the clip host and its engine, so `scripts` has to outlive this
// object: the destructor reaches into it again.
PlayerRequests::PlayerRequests(Player& player, PlayerClipHost& scripts, RequestHost& window, Launcher& launcher)
    : player_(player), scripts_(scripts), window_(window), launcher_(launcher) {
    scripts_.requests = this;
    scripts_.engine.hostSink = this;
}

PlayerRequests::~PlayerRequests() {
    // Each hook is cleared only while it still points here, so a successor that has already
    // registered keeps its place.
    if (scripts_.requests == this) scripts_.requests = nullptr;
    if (scripts_.engine.hostSink == this) scripts_.engine.hostSink = nullptr;
}

// Takes ownership of `request` and frees it whether or not it was permitted. The texts are copied
// first.
void PlayerRequests::StartRequest(URLRequest* request) {
    std::string address = TextOf(request->url.Get());
    std::string windowText = TextOf(request->window.Get());
    bool hasWindowOrObject = !windowText.empty() || request->object;
    // The pointer itself is tested because TextOf has already made a missing address look like an
    // empty one. The qvz:: below is needed, as this method hides the free function of the same
    // name.
    if (request->url &&
        RequestPermitted(address, hasWindowOrObject, BaseUrl(), LevelZeroAddress(), request->flags))
        qvz::StartRequest(*this, address, windowText, TextOf(request->data.Get()), request->object, request->flags);
    FreeURLRequest(request);
}

void PlayerRequests::HostCommand(const char* name, const char* argument) {
    HostRequest(*this, std::string(HOST_COMMAND_PREFIX) + name, argument, "");
}

std::string PlayerRequests::LevelZeroAddress() {
    return player_.url ? std::string(player_.url.Get()) : BaseUrl();
}

TimelineThread* PlayerRequests::FindClip(const std::string& path) {
    return ResolveTarget(scripts_.engine, &player_, path.c_str());
}

// Tells whether the target still leads to the movie that was being loaded; `movie` is only
// compared. The library flag is tested first because target.level is then a library's id, not a
// level. Object targets are never current.
bool PlayerRequests::ReceiverCurrent(const RequestTarget& target, int flags, const MovieRoot* movie) {
    if (flags & REQUEST_LIBRARY) return player_.levels.LibraryById(target.level) == movie;
    if (target.kind == RequestTarget::Kind::LEVEL) return player_.levels.Find(target.level) == movie;
    if (target.kind != RequestTarget::Kind::CLIP_PATH) return false;
    // A level named by a path, or the movie loaded in the clip's place.
    return FindClip(target.clipPath) == movie;
}

void PlayerRequests::CancelDownloadsInto(const RequestTarget& target) {
    if (downloads_) downloads_->CancelInto(target);
}

bool PlayerRequests::StartDownload(const std::string& address, const ParsedAddress& parsed, const std::string& data,
                                   const RequestTarget& target, int flags) {
    // The download list, when there is one, takes the place of the window's own loading.
    if (downloads_) return downloads_->Start(*this, address, data, target, flags);
    return window_.StartDownload(address, parsed, data, target, flags);
}

void PlayerRequests::CloseMovie() {
    // Downloads are cancelled before the window is asked to close the movie they belong to.
    if (downloads_) downloads_->CancelAll();
    window_.CloseMovie();
}

// Without a buffer the declared length is not reported, and 0 stands for unknown.
int64_t PlayerRequests::LevelZeroBytes() { return player_.buffer ? player_.declaredLength : 0; }

bool PlayerRequests::ClipExists(const std::string& path) { return FindClip(path) != nullptr; }

// A path may lead to a whole level, which is removed, or to a clip on the stage, whose loaded
// movie is taken out through its instance. A path that finds nothing is ignored.
void PlayerRequests::UnloadClipMovie(const std::string& path) {
    TimelineThread* clip = FindClip(path);
    if (!clip) return;
    int32_t level = scripts_.LevelOf(clip);
    if (level >= 0)
        player_.levels.Remove(level);
    else if (clip->instance)
        player_.stage.UnloadMovieFrom(clip->instance, true);
}

void PlayerRequests::RemoveLevel(int level) { player_.levels.Remove(level); }

// Null means there is nothing to load into. The text flag is tested before the library flag, and
// both before the kind of target, so text never replaces a movie.
MovieRoot* PlayerRequests::ReceiverFor(const RequestTarget& target, int flags) {
    if (flags & REQUEST_TEXT) {
        // Objects hear their text through their completion method; clips
        // and levels get variables.
        LoadTarget load;
        if (target.kind == RequestTarget::Kind::OBJECT) {
            load.kind = LoadTarget::Kind::OBJECT;
            load.object = target.object;
        } else if (target.kind == RequestTarget::Kind::LEVEL) {
            load.kind = LoadTarget::Kind::LEVEL;
            load.level = target.level;
        } else {
            // Borrowed: a local load delivers its text before the target goes.
            load.kind = LoadTarget::Kind::CLIP_PATH;
            load.path = target.clipPath.c_str();
        }
        return MovieRoot::CreateTextDownload(this, load);
    }
    if (flags & REQUEST_LIBRARY) return player_.levels.CreateLibrary(target.level);
    if (target.kind == RequestTarget::Kind::LEVEL) return player_.levels.Get(target.level, false);
    if (target.kind != RequestTarget::Kind::CLIP_PATH) return nullptr;
    TimelineThread* clip = FindClip(target.clipPath);
    if (!clip) return nullptr;
    int32_t level = scripts_.LevelOf(clip);
    // A path that names a level loads into that level; only a clip with an instance has a movie
    // put in its place.
    if (level >= 0) return player_.levels.Get(level, false);
    return clip->instance ? player_.stage.LoadMovieInto(clip->instance, &player_) : nullptr;
}

// Owns `text` and must release it on every path: the object branch passes that duty on, the other
// ends in FreeText. The length is unused, so the text has to end in a zero byte.
void PlayerRequests::DeliverText(const LoadTarget& target, char* text, size_t length, bool success) {
    (void)length;
    if (target.kind == LoadTarget::Kind::OBJECT) {
        DeliverToObject(static_cast<ScriptObject*>(target.object), text, success);
        return;
    }
    TimelineThread* clip = nullptr;
    if (success && target.kind == LoadTarget::Kind::CLIP_PATH && target.path) {
        clip = FindClip(target.path);
        // A path that finds no clip is tried as the name of a level; a negative number means it is
        // not one.
        int32_t level = clip ? -1 : LevelNumber(target.path, false);
        if (level >= 0) clip = player_.levels.Get(level, true);
    } else if (success && target.kind == LoadTarget::Kind::LEVEL && target.level >= 0 &&
               target.level <= MAX_TIMELINE_DEPTH) {
        // The range was tested before this cast, so a number too large for int32_t cannot turn
        // into some other level.
        clip = player_.levels.Get(int32_t(target.level), true);
    }
    ScriptObject* variables = clip ? scripts_.VariablesOf(clip) : nullptr;
    if (variables && text) {
        ParseFormData(scripts_.engine, variables, text);
        // Sent after parsing so that the handler sees the new variables. A failed load leaves
        // `clip` null and sends no event.
        clip->events.DispatchEvent(EVENT_DATA);
    }
    FreeText(text);
}

void PlayerRequests::DeliverToObject(ScriptObject* object, char* text, bool success) {
    ScriptEngine& engine = scripts_.engine;
    ScriptValue arrived;
    // On success the text goes to the value and is not freed here. On failure `arrived` stays as
    // constructed and the method is still called, so the object learns that its load is over.
    if (success && text) SetString(arrived, text, false);
    else FreeText(text);
    // The load's hold keeps the object until after this returns.
    size_t base = engine.stack.Count();
    Push(engine, arrived);
    CallFunctionAndRun(engine, object, nullptr, TEXT_ARRIVED_METHOD, 1, false);
    while (engine.stack.Count() > base) Discard(engine);
}

// Pins the object until the last copy of the returned pointer is gone; the deleter unpins and does
// not delete. Null gives an empty pointer, with nothing to unpin.
std::shared_ptr<void> PlayerRequests::HoldObject(void* object) {
    if (!object) return nullptr;
    Pin(static_cast<ScriptObject*>(object));
    return std::shared_ptr<void>(object, [](void* held) { Unpin(static_cast<ScriptObject*>(held)); });
}

void PlayerRequests::TextProgress(const RequestTarget& target, int64_t loaded, int64_t total) {
    // Clips and levels have no progress members to fill, so only a script object is told.
    if (target.kind != RequestTarget::Kind::OBJECT || !target.object) return;
    auto* object = static_cast<ScriptObject*>(target.object);
    ScriptValue number;
    SetNumber(number, double(loaded));
    SetMember(object, BYTES_LOADED_MEMBER, number);
    SetNumber(number, double(total));
    SetMember(object, BYTES_TOTAL_MEMBER, number);
}

// Parsed like loaded text, but into the movie's own variables and without sending EVENT_DATA.
void PlayerRequests::LoadQueryVariables(MovieRoot& movie, const std::string& query) {
    ParseFormData(scripts_.engine, scripts_.VariablesOf(&movie), query.c_str());
}

std::vector<std::pair<std::string, std::string>> PlayerRequests::RootVariables() {
    std::vector<std::pair<std::string, std::string>> out;
    ScriptObject* variables = scripts_.VariablesOf(&player_);
    for (MemberNode* m = variables ? variables->first : nullptr; m; m = m->next) {
        if (m->flags & PF_HIDDEN) continue;
        // ToString hands over a buffer that must be freed; it is copied into the list first, and
        // null counts as empty text.
        char* value = ToString(scripts_.engine.Rules(), m->value);
        out.emplace_back(m->name, value ? value : "");
        FreeText(value);
    }
    return out;
}

void PlayerRequests::OpenInBrowser(const std::string& address, const std::string& data) {
    // A page is opened, never posted to: the data stays with the movie.
    (void)data;
    // A refused address is dropped without a word. Mail fields are filtered last, just before the
    // launcher: of x=1&subject=hi after the '?', only ?subject=hi is left.
    if (BrowserAddressAllowed(address, BaseUrl())) launcher_.OpenAddress(KeepMailFields(address));
}

}  // namespace qvz
