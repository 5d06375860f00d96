#include "cli/poll/csv/csv_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace veltrona {

std::string CsvOutput::Open(const std::string& target) {
    if (target.empty()) {
        out_ = &std::cout;
        return {};
    }
    if (target == "none") {
        out_ = &nowhere_;
        wants_header_ = false;
        return {};
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(target, error);
    wants_header_ = error || size == 0;
    file_.open(target, std::ios::out | std::ios::app | std::ios::binary);
    if (!file_) return "cannot open " + target + ": " + std::strerror(errno);
    out_ = &file_;
    return {};
}

void CsvOutput::Write(std::string_view text) {
    const std::lock_guard lock(mutex_);
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void CsvOutput::FlushIfDue(std::chrono::steady_clock::time_point now) {
    const std::lock_guard lock(mutex_);
    if (out_ != &file_ || now - flushed_ < std::chrono::milliseconds(800)) return;
    file_.flush();
    flushed_ = now;
}

void CsvOutput::Flush() {
    const std::lock_guard lock(mutex_);
    out_->flush();
}

}  // namespace veltrona
