// The question a long-running script raises: stop it or let it go on. The
// window shows a modal yes/no box; headless runs answer from a setting.
#pragma once

namespace qvz {

class ScriptPrompt {
public:
    virtual ~ScriptPrompt() = default;
    // True when the user chose to stop the scripts.
    virtual bool AskStopScripts() = 0;
};

// Headless answer: a setting, stopping by default.
class HeadlessScriptPrompt : public ScriptPrompt {
public:
    explicit HeadlessScriptPrompt(bool stop = true) : stop_(stop) {}
    bool AskStopScripts() override { return stop_; }

private:
    bool stop_;
};

}  // namespace qvz
