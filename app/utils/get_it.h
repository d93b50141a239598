#pragma once
// The service locator `getIt`: a few services looked up by type from anywhere. Registrations are
// singletons (created at registration), asynchronous singletons (a creation task started at
// registration; lookups succeed once it has completed) and factories (a new object per lookup).
// A lookup of an unregistered type, or of an asynchronous singleton that is not ready yet, throws
// GetItError; the locator never waits.
#include <QCoroTask>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include "utils/async.h"

class GetItError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class GetIt {
public:
    template <typename T>
    void registerSingleton(std::shared_ptr<T> instance)
    {
        auto e = std::make_shared<Entry>();
        e->instance = std::move(instance);
        e->ready = true;
        entries_[typeid(T)] = e;
    }

    // Starts `create` now; lookups succeed once it has produced the object.
    template <typename T>
    void registerSingletonAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> create)
    {
        auto e = std::make_shared<Entry>();
        entries_[typeid(T)] = e;
        spawn([](std::shared_ptr<Entry> entry, std::function<QCoro::Task<std::shared_ptr<T>>()> make)
                  -> QCoro::Task<void> {
            entry->instance = co_await make();
            entry->ready = true;
        }(e, std::move(create)));
    }

    template <typename T>
    void registerFactory(std::function<std::shared_ptr<T>()> factory)
    {
        auto e = std::make_shared<Entry>();
        e->factory = [f = std::move(factory)]() -> std::shared_ptr<void> { return f(); };
        e->ready = true;
        entries_[typeid(T)] = e;
    }

    template <typename T>
    std::shared_ptr<T> get() const
    {
        const auto it = entries_.find(typeid(T));
        if (it == entries_.end())
            throw GetItError(std::string("getIt: type not registered: ") + typeid(T).name());
        const auto& e = *it->second;
        if (e.factory)
            return std::static_pointer_cast<T>(e.factory());
        if (!e.ready)
            throw GetItError(std::string("getIt: asynchronous singleton not ready: ") + typeid(T).name());
        return std::static_pointer_cast<T>(e.instance);
    }

    // The instance when it is registered and ready, else null (for optional services).
    template <typename T>
    std::shared_ptr<T> getIfReady() const
    {
        return isReady<T>() ? get<T>() : nullptr;
    }

    template <typename T>
    bool isRegistered() const { return entries_.count(typeid(T)) != 0; }

    template <typename T>
    bool isReady() const
    {
        const auto it = entries_.find(typeid(T));
        return it != entries_.end() && it->second->ready;
    }

    void reset() { entries_.clear(); }

private:
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
        bool ready = false;
    };
    std::unordered_map<std::type_index, std::shared_ptr<Entry>> entries_;
};

GetIt& getIt();
