#pragma once
// Common base of the catalogue services (AnimeListService, SeasonListService).
class ListServiceBase {
public:
    virtual ~ListServiceBase() = default;
};
