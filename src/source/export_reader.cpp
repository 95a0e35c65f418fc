/*
 * Works out how an export file's bytes are stored and where its text begins, and words the
 * readers' error messages. The size comes first, because the form depends on whether it is even.
 * The probe then leaves the file positioned for the loader's read.
 */
#include "source/export_reader.h"

#include "base/messages.h"

ExportForm export_form(std::string_view first_two, std::uint64_t size) {
    if (first_two == "\xFF\xFE") return size % 2 == 0 ? ExportForm::UTF16 : ExportForm::ODD_UTF16;
    if (first_two == "HA") return ExportForm::HA;
    return ExportForm::PLAIN;
}

std::size_t mark_length(ExportForm form) {
    return form == ExportForm::UTF16 || form == ExportForm::HA ? 2 : 0;
}

// The subtraction cannot wrap: a form with a mark was recognised from two bytes that were there. A
// UTF16 file of 10 bytes gives (10 - 2) / 2 = 4 units.
std::uint64_t text_units(ExportForm form, std::uint64_t size) {
    const std::uint64_t bytes = size - mark_length(form);
    return form == ExportForm::UTF16 ? bytes / 2 : bytes;
}

// Both bytes are read even when the first rules a form out.
ExportForm probe_export_form(std::FILE* file, std::uint64_t size) {
    char first_two[2] = {0, 0};
    // A file of one byte or none gives a shorter view, which matches no mark and so is PLAIN.
    const std::size_t got = std::fread(first_two, 1, 2, file);
    const ExportForm form = export_form(std::string_view(first_two, got), size);
    if (mark_length(form) == 0) std::fseek(file, 0, SEEK_SET);
    return form;
}

bool file_size(std::FILE* file, std::uint64_t& size) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    size = static_cast<std::uint64_t>(end);
    return true;
}

// This overwrites the buffer, so it has to run before the read. A size of 0 writes nothing.
void touch_pages(char* buffer, std::size_t size) {
    constexpr std::size_t PAGE = 4096;  // the smallest page of the systems we run on
    for (std::size_t at = 0; at < size; at += PAGE) buffer[at] = '\0';
}

int report_cant_open(const char* path) { return fail("can't open file \"%s\"\n", path); }
int report_read_error(const char* path) { return fail("error reading file \"%s\".\n", path); }
int report_too_large(const char* path) {
    return fail("file \"%s\" is too large to import\n", path);
}
int report_no_memory(const char* path) {
    return fail("not enough memory to read file \"%s\"\n", path);
}
int report_odd_utf16(const char* path) {
    return fail("UTF-16 file \"%s\" has an odd number of bytes\n", path);
}
int report_wrong_header(const char* path) {
    return fail("wrong pb export header in \"%s\"\n", path);
}
int report_unspellable_header(const char* path) {
    return fail("entry name or comment in \"%s\" holds an unpaired surrogate\n", path);
}
