// Path texts: split into node, device, directory, name, extension
// and version; merge a file name with a directory part by part.
#include <cstring>

#include "recfile/db.h"

namespace {

// Splits a path in one left-to-right scan that notes where each part starts, then cuts the parts
// off a working copy from the right. Separators stay with the node, device and directory, so
// merging can simply join the chosen pieces; only the extension and version lose theirs and get
// them back. Both functions reset dbError and report a part or path that is too long through it.
constexpr size_t PATH_TEXT_CAPACITY = 256;  // NUL included

// Copies `text` into a part buffer; false when it does not fit.
template <size_t N>
bool setPart(char (&part)[N], const char* text) {
  size_t n = std::strlen(text);
  if (n >= N) return false;
  std::memcpy(part, text, n + 1);
  return true;
}

}  // namespace

int16_t dbSplitPath(const char* path, DbPathParts& parts) {
  dbError = DB_NO_ERROR;
  std::memset(&parts, 0, sizeof parts);
  const char* pathText = path ? path : "";
  size_t length = std::strlen(pathText);
  if (length >= PATH_TEXT_CAPACITY) {
    dbError = DB_INVALID_NAME;
    return -1;
  }
  char work[PATH_TEXT_CAPACITY] = {};
  size_t out = 0;
  size_t deviceStart = 0, directoryStart = 0, nameStart = 0;
  long extensionStart = -1, versionStart = -1;
  for (size_t i = 0; i < length; ++i) {
    char c = pathText[i];
    // The semicolon itself is not copied, so versionStart is also where the text before it ends.
    if (versionStart >= 0) {  // everything after ";" is the version
      work[out++] = c;
      continue;
    }
    switch (c) {
      case ':':
        work[out++] = c;
        // A double colon ends the node, a single one the device. For NODE::C:\DIR\NAME.EXT the
        // device starts at 6 and the directory at 8, giving NODE::, C:, \DIR\, NAME and EXT.
        if (pathText[i + 1] == ':') {
          work[out++] = pathText[++i];
          deviceStart = out;
        }
        directoryStart = out;
        nameStart = out;
        extensionStart = -1;
        break;
      case '\\':
      case '/':
      case ']':
        // A "." before the last separator belongs to a directory, not to the
        // name's extension.
        work[out++] = c;
        nameStart = out;
        extensionStart = -1;
        break;
      case '.':
        work[out++] = c;
        extensionStart = static_cast<long>(out);
        break;
      case ';':
        versionStart = static_cast<long>(out);
        break;
      default:
        work[out++] = c;
    }
  }
  work[out] = '\0';

  // Cut the parts off from the right.
  bool fits = true;
  // Each cut writes a NUL at the part's start, which ends the part to its left; the order must
  // stay right to left.
  if (versionStart >= 0) {
    fits &= setPart(parts.version, work + versionStart);
    work[versionStart] = '\0';
  }
  if (extensionStart >= 0) {
    fits &= setPart(parts.extension, work + extensionStart);
    // One back, to drop the dot that was copied along with the name.
    work[extensionStart - 1] = '\0';
  }
  fits &= setPart(parts.name, work + nameStart);
  work[nameStart] = '\0';
  fits &= setPart(parts.directory, work + directoryStart);
  work[directoryStart] = '\0';
  fits &= setPart(parts.device, work + deviceStart);
  work[deviceStart] = '\0';
  fits &= setPart(parts.node, work);
  if (!fits) {
    std::memset(&parts, 0, sizeof parts);
    dbError = DB_INVALID_NAME;
    return -1;
  }
  return 0;
}

// The result lies in a static buffer that the next call overwrites, so callers must copy it. A
// directory needs its closing separator: in C:\DATA the last word counts as a name, and merging
// X.DAT with it gives C:\X.DAT.
const char* dbMergePath(const char* fileName, const char* directory) {
  static char merged[DB_PATH_CAPACITY];
  dbError = DB_NO_ERROR;
  merged[0] = '\0';
  DbPathParts f, d;
  if (dbSplitPath(fileName, f) != 0 || dbSplitPath(directory, d) != 0) return nullptr;
  auto pick = [](const char* primary, const char* fallback) {
    return primary[0] ? primary : fallback;
  };
  const char* pieces[] = {pick(f.node, d.node), pick(f.device, d.device),
                          pick(f.directory, d.directory), pick(f.name, d.name)};
  // Each input has at most 255 characters and each part is taken from just one of them, so the
  // joined text, at most 510, fits.
  char result[PATH_TEXT_CAPACITY * 2] = {};
  for (const char* piece : pieces) std::strcat(result, piece);
  const char* extension = pick(f.extension, d.extension);
  if (extension[0]) {
    std::strcat(result, ".");
    std::strcat(result, extension);
  }
  const char* version = pick(f.version, d.version);
  if (version[0]) {
    std::strcat(result, ";");
    std::strcat(result, version);
  }
  if (std::strlen(result) >= DB_PATH_CAPACITY) {
    dbError = DB_INVALID_NAME;
    return nullptr;
  }
  std::strcpy(merged, result);
  return merged;
}
