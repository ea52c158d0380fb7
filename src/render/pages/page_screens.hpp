#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "accounts/pages.hpp"

// The server-verified pages. Each function draws one whole frame from the page records and the
// shell's page state, and presents it.
namespace vs3 {

void renderSeasonStats(SDL_Renderer* renderer, const accounts::SeasonStatsPage& page,
                       const std::string& seasonText, const std::string& label,
                       const std::string& status);
// pageNumber counts from 1; selected is a list index in the list view and a drawn slot in the
// archive view.
void renderSeasons(SDL_Renderer* renderer, const accounts::SeasonsPage& page,
                   const std::string& view, const std::string& parameter, bool topThreeOnly,
                   int selected, uint64_t pageNumber, const std::string& status);
// The rating chart of a history page, or with matchOpen the detail of its selected match, its
// pilots named by matchNames (one per row) once they came.
void renderHistory(SDL_Renderer* renderer, const accounts::HistoryPage& page,
                   const std::vector<accounts::HistoryRow>& matchRows, bool matchOpen, int period,
                   int selected, uint64_t pageNumber, const std::string& status,
                   const std::vector<std::string>& matchNames = {});
void renderProfile(SDL_Renderer* renderer, const std::array<std::string, 3>& sections,
                   const std::string& status);
// page < 0 during ranked play, else the ranking page shown; selectedLink indexes
// profileLinks(blocks).
void renderRanked(SDL_Renderer* renderer, const std::array<std::string, 4>& blocks,
                  const std::string& status, int page, bool hasNext, bool busy, int selectedLink);

}  // namespace vs3
