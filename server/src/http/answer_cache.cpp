#include "http/answer_cache.h"

namespace kovra::server {

AnswerCache::Body AnswerCache::find(const std::string& key, uint64_t generation) {
    std::lock_guard lock(m_);
    auto it = entries_.find(key);
    if (it == entries_.end())
        return nullptr;
    if (it->second.generation != generation) {
        if (it->second.generation < generation)
            dropLocked(it);
        return nullptr;
    }
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return it->second.body;
}

void AnswerCache::keep(const std::string& key, uint64_t generation, Body body) {
    if (!body || body->size() > maxBytes_ / 4)
        return;
    std::lock_guard lock(m_);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        // An answer read under an older generation never replaces a newer one.
        if (it->second.generation > generation)
            return;
        dropLocked(it);
    }
    while (!uses_.empty() && bytes_ + body->size() > maxBytes_)
        dropLocked(entries_.find(uses_.back()));
    uses_.push_front(key);
    bytes_ += body->size();
    entries_.emplace(key, Entry{generation, std::move(body), uses_.begin()});
}

void AnswerCache::dropLocked(std::unordered_map<std::string, Entry>::iterator it) {
    bytes_ -= it->second.body->size();
    uses_.erase(it->second.use);
    entries_.erase(it);
}

size_t AnswerCache::bytes() const {
    std::lock_guard lock(m_);
    return bytes_;
}

size_t AnswerCache::entries() const {
    std::lock_guard lock(m_);
    return entries_.size();
}

} // namespace kovra::server
