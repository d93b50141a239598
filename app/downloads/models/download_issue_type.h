#pragma once
// The kinds of problem the library scan finds on disk; the scanner's issue records and the library
// holder's issue list share this one enumeration (the order is part of the contract: the holder
// maps by position).
enum class DownloadIssueType { orphanFile, missingFile, duplicateFile, brokenFile, brokenHlsFolder };
