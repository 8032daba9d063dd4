#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kovra::server {

// Answers of list routes kept for repeated reads. Each answer is stored with the write generation of
// the data it was read from, taken before the request looked at any data (its user included), and is
// served only while that generation is still current, so any committed write to that data makes the
// kept answer stale. The cache holds at most `maxBytes` of answers; the least recently used go first.
class AnswerCache {
public:
    explicit AnswerCache(size_t maxBytes) : maxBytes_(maxBytes) {}

    using Body = std::shared_ptr<const std::string>;

    // An answer with its entity tag, computed once when it was built.
    struct Kept {
        Body body;
        std::string etag;
        explicit operator bool() const { return body != nullptr; }
    };

    // The kept answer of `key` when it was read under `generation`; empty otherwise.
    Kept find(const std::string& key, uint64_t generation);
    void keep(const std::string& key, uint64_t generation, Kept answer);

    size_t bytes() const;
    size_t entries() const;

private:
    struct Entry {
        uint64_t generation;
        Kept answer;
        std::list<std::string>::iterator use;
    };
    void dropLocked(std::unordered_map<std::string, Entry>::iterator it);

    const size_t maxBytes_;
    mutable std::mutex m_;
    size_t bytes_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> uses_; // most recent first
};

} // namespace kovra::server
