#include <softphones/core/image_name_cache.h>

#include <algorithm>

namespace softphones {

ImageNameCache::ImageNameCache(ProcessTable& table, std::size_t capacity) : table_(table), capacity_(capacity) {}

ImageNameCache::~ImageNameCache()
{
    for (const Entry& e : entries_)
        table_.close(e.process);
}

std::string ImageNameCache::imageName(Window window)
{
    const std::uint32_t id = table_.processId(window);
    if (id == 0)
        return {};
    const auto held = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (held != entries_.end()) {
        // Asked once a cycle: while the process is held its id is not given
        // to another, so within a cycle the answer stands.
        if (held->asked || table_.running(held->process)) {
            held->asked = true;
            return held->name;
        }
        // It ended: the id may now name another process.
        table_.close(held->process);
        entries_.erase(held);
    }

    const ProcessTable::Process process = table_.open(id);
    if (!process)
        return {};
    std::string name = table_.imageName(process);
    if (name.empty() || entries_.size() >= capacity_)
        table_.close(process);
    else
        entries_.push_back({id, process, name, true});
    return name;
}

void ImageNameCache::sweep()
{
    const auto stale = std::stable_partition(entries_.begin(), entries_.end(), [](const Entry& e) { return e.asked; });
    for (auto e = stale; e != entries_.end(); ++e)
        table_.close(e->process);
    entries_.erase(stale, entries_.end());
    for (Entry& e : entries_)
        e.asked = false;
}

} // namespace softphones
