// The table of room plug-ins the relay service can create, by the name a room names in its
// options (for example "CustomPlugin").
//
// A plug-in library offers one registration function that adds its factories, for example the
// referee's `korvani::referee::Register(PluginRegistry&)` declared in "referee/register.h";
// korvani-relay calls it at start-up when the library is built. The registry is filled before
// the service accepts its first connection and only read afterwards (from every room strand at
// once), so it needs no lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "relay/plugin.h"

namespace korvani::relay {

class PluginRegistry {
  public:
    // Adds a factory; false (and nothing changes) when the name is empty or already taken.
    bool Register(const std::string& name, PluginFactory factory) {
        if (name.empty() || !factory || factories_.count(name) != 0) return false;
        factories_.emplace(name, std::move(factory));
        return true;
    }

    bool Has(const std::string& name) const { return factories_.count(name) != 0; }

    // A new plug-in for `room`, or null when no factory has that name.
    std::unique_ptr<IRoomPlugin> Create(const std::string& name, IRoom& room) const {
        auto found = factories_.find(name);
        if (found == factories_.end()) return nullptr;
        return found->second(room);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& [name, factory] : factories_)
            names.push_back(name);
        return names;
    }

  private:
    std::map<std::string, PluginFactory> factories_;
};

}  // namespace korvani::relay
