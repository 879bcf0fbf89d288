// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the fuzz targets share: the input as a file in the temporary folder for readers that take
// a file name (removed when the input is done), and a check that ends the run as a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fuzzing {

class InputFile
{
public:
    InputFile(const std::uint8_t* data, std::size_t size, const char* suffix)
    {
        const char* folder = std::getenv("TMPDIR");
        m_path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                 "/fuzz-input-" + std::to_string(::getpid()) + suffix;
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = ::write(fd, data + done, size - done);
            if (put <= 0)
                std::abort();
            done += static_cast<std::size_t>(put);
        }
        ::close(fd);
    }
    ~InputFile() { ::unlink(m_path.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzzing
