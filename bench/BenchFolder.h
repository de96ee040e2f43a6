// CBenchFolder: a folder of a benchmark program's own for the files it generates, made below
// $TMPDIR (or /tmp) and removed with everything in it when the program ends.
//
// Invariant: the folder was made by this program (mkdtemp), so removing it never touches
// anything else; a folder that cannot be made stops the program with an exception.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace nyxbench {

class CBenchFolder {
public:
    CBenchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/nyx-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the benchmark's files");
        m_path = pattern;
    }
    ~CBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    // The path of `name` inside the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes `content` to `name` inside the folder and returns its path.
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary);
        out << content;
        if (!out.flush()) throw std::runtime_error("cannot write " + path);
        return path;
    }

private:
    std::string m_path;
};

// The folder of this benchmark program, made at first use.
inline const CBenchFolder& BenchFolder()
{
    static const CBenchFolder folder;
    return folder;
}

}  // namespace nyxbench
