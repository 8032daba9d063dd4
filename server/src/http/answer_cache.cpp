/*
 * Keeps answers in a map by key, beside a list of the keys in order of use, both guarded by m_.
 * find and keep compare generations, and dropLocked takes an entry out of map, list and byte count
 * together.
 */
#include "http/answer_cache.h"

namespace kovra::server {

AnswerCache::Kept AnswerCache::find(const std::string& key, uint64_t generation) {
    std::lock_guard lock(m_);
    auto it = entries_.find(key);
    if (it == entries_.end())
        return {};
    if (it->second.generation != generation) {
        if (it->second.generation < generation)
            dropLocked(it);
        return {};
    }
    // Moves the list node without copying it, so the iterator stored in the entry stays valid.
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return it->second.answer;
}

void AnswerCache::keep(const std::string& key, uint64_t generation, Kept answer) {
    // One answer may fill a quarter of the cache at most: with maxBytes_ at 1000, a body of 251
    // bytes is not kept.
    if (!answer.body || answer.body->size() > maxBytes_ / 4)
        return;
    const size_t size = answer.body->size();
    std::lock_guard lock(m_);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        // An answer read under an older generation never replaces a newer one.
        if (it->second.generation > generation)
            return;
        dropLocked(it);
    }
    while (!uses_.empty() && bytes_ + size > maxBytes_)
        dropLocked(entries_.find(uses_.back()));
    uses_.push_front(key);
    bytes_ += size;
    entries_.emplace(key, Entry{generation, std::move(answer), uses_.begin()});
}

void AnswerCache::dropLocked(std::unordered_map<std::string, Entry>::iterator it) {
    bytes_ -= it->second.answer.body->size();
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
