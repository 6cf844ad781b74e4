// Build tool: turns a folder of built web files into a C++ table of Brotli-compressed entries with a blob.
//
// embed_web_files --name FUNCTION --dist FOLDER --source OUT.cpp --blob OUT.bin
//                 [--hash SCRIPT]... [--text NAME=FILE]...
//
// The set of files is whatever the folder holds at build time (a missing folder gives an empty table), so a
// new chunk name of the web build is picked up by itself. The source defines
// `const EmbeddedTable& ambrel::manifest::FUNCTION()`.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "content_type.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string name;
    fs::path dist;
    fs::path source;
    fs::path blob;
    std::vector<fs::path> hashed;
    std::vector<std::pair<std::string, fs::path>> texts;
};

struct Built {
    std::string path;
    std::string content_type;
    std::size_t offset;
    std::size_t compressed_size;
    std::size_t size;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

bool is_text_type(std::string_view type) {
    return type.starts_with("text/") || type.starts_with("application/json") ||
           type.starts_with("application/manifest") || type.starts_with("image/svg");
}

std::string compress(const std::string& bytes, bool text) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(
            BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, bytes.size(),
            reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli could not compress a file");
    }
    out.resize(size);
    return out;
}

std::string script_hash(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

// A C++ string literal holding `text` exactly; anything but plain printable ASCII is an octal escape.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

// The blob's path inside an assembler string.
std::string assembler_path(const fs::path& path) {
    std::string out;
    for (char c : fs::absolute(path).generic_string()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::vector<fs::path> files_under(const fs::path& root) {
    std::vector<fs::path> files;
    if (!fs::is_directory(root)) return files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) files.push_back(item.path());
    }
    return files;
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (i + 1 >= argc) throw std::runtime_error("missing value after " + flag);
        std::string value = argv[++i];
        if (flag == "--name")
            options.name = value;
        else if (flag == "--dist")
            options.dist = value;
        else if (flag == "--source")
            options.source = value;
        else if (flag == "--blob")
            options.blob = value;
        else if (flag == "--hash")
            options.hashed.emplace_back(value);
        else if (flag == "--text") {
            auto eq = value.find('=');
            if (eq == std::string::npos || eq == 0) throw std::runtime_error("--text wants NAME=FILE");
            options.texts.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else {
            throw std::runtime_error("unknown option " + flag);
        }
    }
    if (options.name.empty() || options.source.empty() || options.blob.empty()) {
        throw std::runtime_error("--name, --source and --blob are required");
    }
    return options;
}

void generate(const Options& options) {
    std::vector<std::pair<std::string, fs::path>> files;
    for (const auto& file : files_under(options.dist)) {
        files.emplace_back("/" + fs::relative(file, options.dist).generic_string(), file);
    }
    std::sort(files.begin(), files.end());

    std::string blob;
    std::vector<Built> built;
    for (const auto& [path, file] : files) {
        std::string bytes = read_file(file);
        std::string type(ambrel::manifest::content_type_for(path));
        std::string packed = compress(bytes, is_text_type(type));
        built.push_back({path, type, blob.size(), packed.size(), bytes.size()});
        blob += packed;
    }
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> texts;
    for (const auto& [name, file] : options.texts) {
        std::string bytes = read_file(file);
        texts.emplace_back(name, blob.size(), bytes.size());
        blob += bytes;
    }
    std::vector<std::string> hashes;
    for (const auto& file : options.hashed) hashes.push_back(script_hash(read_file(file)));

    const std::string symbol = "ambrel_embedded_blob_" + options.name;
    std::ostringstream src;
    src << "// Generated by embed_web_files from " << options.dist.generic_string() << "; do not edit.\n"
        << "#include \"embedded_table.h\"\n\n"
#ifdef _WIN32
        << "__asm__(\".section .rdata,\\\"dr\\\"\\n\"\n"
#else
        << "__asm__(\".section .rodata\\n\"\n"
#endif
        << "        \".balign 16\\n.globl " << symbol << "\\n\"\n"
#ifndef _WIN32
        << "        \".hidden " << symbol << "\\n\"\n"
#endif
        << "        \"" << symbol << ":\\n.incbin \\\"" << assembler_path(options.blob) << "\\\"\\n.byte 0\\n\"\n"
        << "        \".text\\n\");\n\n"
        << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
        << "namespace ambrel::manifest {\n\nnamespace {\n\n"
        << "constexpr EmbeddedEntry kEntries[] = {\n";
    for (const auto& entry : built) {
        src << "    {" << literal(entry.path) << ", " << literal(entry.content_type) << ", " << entry.offset << "u, "
            << entry.compressed_size << "u, " << entry.size << "u},\n";
    }
    if (built.empty()) src << "    {\"\", \"\", 0u, 0u, 0u},\n";
    src << "};\n\nconstexpr std::string_view kHashes[] = {\n";
    for (const auto& hash : hashes) src << "    " << literal(hash) << ",\n";
    if (hashes.empty()) src << "    \"\",\n";
    src << "};\n\n}  // namespace\n\n"
        << "const EmbeddedTable& " << options.name << "() {\n"
        << "    static const EmbeddedText texts[] = {\n";
    for (const auto& [name, offset, size] : texts) {
        src << "        {" << literal(name) << ", {reinterpret_cast<const char*>(" << symbol << ") + " << offset
            << "u, " << size << "u}},\n";
    }
    if (texts.empty()) src << "        {\"\", {}},\n";
    src << "    };\n"
        << "    static const EmbeddedTable table{\n"
        << "        std::span(kEntries, " << built.size() << "u), " << symbol << ", " << blob.size() << "u,\n"
        << "        std::span(kHashes, " << hashes.size() << "u), std::span(texts, " << texts.size() << "u)};\n"
        << "    return table;\n}\n\n}  // namespace ambrel::manifest\n";

    write_file(options.blob, blob);
    write_file(options.source, src.str());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
        generate(parse_options(argc, argv));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "embed_web_files: " << error.what() << "\n";
        return 1;
    }
}
