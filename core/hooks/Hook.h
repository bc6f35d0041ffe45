#pragma once
// One way for an earlier library to call into a later one without depending on it: the earlier
// library declares a named hook with the signature it needs, and the later library registers the
// function behind it through an explicit call (the application's start-up, or the set-up of a test or
// benchmark executable). Never from a static initialiser: a static library drops unreferenced objects.
//
// Contract:
// - A hook nobody registered does nothing: calling it returns a value-initialised result (void,
//   false, 0, an empty list) and has no other effect. Callers that need another fallback ask
//   IsRegistered() first.
// - Registering replaces the function before; registering an empty function clears the hook.
// - Register at start-up, before other threads call the hook; calls themselves may come from any
//   thread. Registration is not synchronised with calls.
// - The function may carry state (a capturing lambda); it is shared, never copied per call.
#include <functional>
#include <memory>
#include <utility>

namespace TAVO::Hooks {

template <class Signature>
class Hook;

template <class Result, class... Args>
class Hook<Result(Args...)> {
public:
    using Function = std::function<Result(Args...)>;

    // Constant-initialised, so a hook declared at namespace scope exists before any code runs.
    constexpr explicit Hook(const char* name) : Name(name) {}
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

    void Register(Function function)
    {
        Installed = function ? std::make_shared<const Function>(std::move(function)) : nullptr;
    }
    void Clear() { Installed = nullptr; }
    bool IsRegistered() const { return Installed != nullptr; }
    const char* GetName() const { return Name; }

    Result operator()(Args... args) const
    {
        // A local copy keeps the function alive should the call itself replace it.
        const std::shared_ptr<const Function> function = Installed;
        if (!function)
            return Result();
        return (*function)(std::forward<Args>(args)...);
    }

private:
    const char* Name;
    std::shared_ptr<const Function> Installed;
};

} // namespace TAVO::Hooks
