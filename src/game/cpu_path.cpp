#include <array>
#include <cmath>
#include <cstdint>

#include "game/cpu_pilot.hpp"

namespace vs3 {

namespace {

constexpr int maxNavCells = 128 * 72;  // the battle world's grid, the larger one
constexpr float pathClearance = 28;
constexpr float launchClearance = 13;

// The navigation grid as the planner sees it: free cells and their centres.
struct NavGrid {
    const Game& game;
    int columns;
    int rows;

    explicit NavGrid(const Game& g) : game(g), columns(g.navColumns()), rows(g.navRows()) {
        // A grid not built for this world offers no cells at all.
        if (g.navBlocked.size() != static_cast<size_t>(columns) * rows ||
            columns * rows > maxNavCells)
            columns = rows = 0;
    }
    int cells() const { return columns * rows; }
    bool free(int cell) const { return !game.navBlocked[static_cast<size_t>(cell)]; }
    Vec2 centre(int cell) const {
        return {static_cast<float>(navCellSize * (cell % columns) + 20),
                static_cast<float>(navCellSize * (cell / columns) + 20)};
    }
};

int cellOf(float v, int cells) {
    const float f = std::floor(v / navCellSize);
    if (!(f > 0)) return 0;
    return f < static_cast<float>(cells - 1) ? static_cast<int>(f) : cells - 1;
}

// The free cell whose centre is nearest to `p` among those `accept` lets through; ties keep the
// lower index. Searches square rings outward from p's cell and stops once no further ring can
// hold anything nearer. -1 when there is none.
template <class Accept>
int nearestFreeCell(const NavGrid& grid, Vec2 p, Accept accept) {
    if (grid.cells() == 0 || !finite(p)) return -1;
    const int cx = cellOf(p.x, grid.columns);
    const int cy = cellOf(p.y, grid.rows);
    int best = -1;
    float bestDistance = 0;
    const auto consider = [&](int column, int row) {
        const int cell = row * grid.columns + column;
        if (!grid.free(cell)) return;
        const Vec2 d = grid.centre(cell) - p;
        const float distance = d.x * d.x + d.y * d.y;
        if (best >= 0 && (distance > bestDistance || (distance == bestDistance && cell > best)))
            return;
        if (!accept(cell)) return;
        best = cell;
        bestDistance = distance;
    };
    const int rings = std::max(grid.columns, grid.rows);
    for (int r = 0; r <= rings; ++r) {
        // Every centre on ring r lies at least 40r - 20 from p.
        const float reach = static_cast<float>(navCellSize * r - 20);
        if (best >= 0 && reach > 0 && reach * reach > bestDistance * 1.0001f + 1) break;
        for (int row = std::max(cy - r, 0); row <= std::min(cy + r, grid.rows - 1); ++row) {
            const bool edgeRow = row == cy - r || row == cy + r;
            const int step = edgeRow ? 1 : 2 * r;
            for (int column = cx - r; column <= cx + r; column += step)
                if (column >= 0 && column < grid.columns) consider(column, row);
        }
    }
    return best;
}

int nearestFreeCell(const NavGrid& grid, Vec2 p) {
    return nearestFreeCell(grid, p, [](int) { return true; });
}

using CellArray = std::array<int16_t, maxNavCells>;

// Breadth-first search over free cells from `root`, neighbours in the order up, down, left,
// right, until `until` is reached. `parent` holds each reached cell's predecessor, the root
// its own index and -1 for cells not reached. True when `until` was reached.
bool search(const NavGrid& grid, int root, int until, CellArray& parentCells,
            CellArray& queueCells) {
    const int cells = grid.cells();
    const int columns = grid.columns;
    int16_t* parent = parentCells.data();
    int16_t* queue = queueCells.data();
    std::fill_n(parent, cells, int16_t{-1});
    parent[root] = static_cast<int16_t>(root);
    int head = 0;
    int tail = 0;
    queue[tail++] = static_cast<int16_t>(root);
    const auto visit = [&](int next, int from) {
        if (parent[next] >= 0 || !grid.free(next)) return;
        parent[next] = static_cast<int16_t>(from);
        queue[tail++] = static_cast<int16_t>(next);
    };
    while (head < tail) {
        const int cell = queue[head++];
        if (cell == until) return true;
        const int column = cell % columns;
        if (cell >= columns) visit(cell - columns, cell);
        if (cell + columns < cells) visit(cell + columns, cell);
        if (column > 0) visit(cell - 1, cell);
        if (column + 1 < columns) visit(cell + 1, cell);
    }
    return false;
}

// Steps from `from` back to the search root along the parents.
int hopsToRoot(const CellArray& parent, int from) {
    int hops = 0;
    for (int cell = from; parent[cell] != cell; cell = parent[cell])
        ++hops;
    return hops;
}

// Would flying home from here on the fuel and rounds left be cutting it too fine?
bool runningLow(const Game& game, const CpuDecision& decision, int hops) {
    const Ship& me = game.ships[decision.seat];
    const float fuelNeeded =
        static_cast<float>(hops) * navCellSize * decision.pick(0.05f, 0.02f) + 12;
    const float reserve = decision.plain() ? 3 : std::floor(decision.profile.ammoReserve / 25) + 1;
    return me.fuel < fuelNeeded || static_cast<float>(me.ammo) < reserve;
}

// Follows the route from the start cell as far as it runs straight (duel) or stays in clear
// view (battle), a few cells at most.
int lookAhead(const Game& game, const NavGrid& grid, const CpuDecision& decision,
              const CellArray& parent, int startCell, int goalCell) {
    int cell = parent[startCell];
    const int direction = cell - startCell;
    const Vec2 me = game.ships[decision.seat].position;
    const int further = decision.battle ? 11 : 2;
    for (int k = 0; k < further && cell != goalCell; ++k) {
        const int next = parent[cell];
        if (decision.battle ? !clearPath(game, me, grid.centre(next)) : next - cell != direction)
            break;
        cell = next;
    }
    return cell;
}

}  // namespace

bool clearPath(const Game& game, Vec2 from, Vec2 p) {
    const Vec2 span = p - from;
    const float distance = length(span);
    // Beyond the world's diagonal the flight leaves the world anyway.
    if (!std::isfinite(distance) || distance > 8000) return false;
    const int n = static_cast<int>(std::floor(distance / 20));
    for (int k = 1; k <= n + 1; ++k) {
        const Vec2 q = from + span * (static_cast<float>(k) / static_cast<float>(n + 1));
        if (outsideMargin(game, q, 30) || belowAcidLine(game, q) ||
            platformWithin(game, q, pathClearance) || solidWithin(game, q, pathClearance))
            return false;
    }
    return true;
}

void planPath(Game& game, CpuDecision& decision) {
    Ship& me = game.ships[decision.seat];
    const NavGrid grid(game);
    const Vec2 position = me.position;
    // The first cell must be reachable without scraping a bay platform on the way.
    const int startCell = nearestFreeCell(grid, position, [&](int cell) {
        const Vec2 span = grid.centre(cell) - position;
        for (int k = 1; k <= 8; ++k)
            if (platformWithin(game, position + span * (static_cast<float>(k) / 8.0f),
                               launchClearance))
                return false;
        return true;
    });
    const int padCell = nearestFreeCell(grid, game.spawnPoints[game.nearestService(position)]);
    int goalCell = nearestFreeCell(grid, me.goal);

    CellArray parent;
    CellArray queue;
    if (!decision.guard && !me.needsService && startCell >= 0 && padCell >= 0) {
        const int hops =
            search(grid, padCell, startCell, parent, queue) ? hopsToRoot(parent, startCell) : 0;
        if (runningLow(game, decision, hops)) {
            me.needsService = true;
            decision.goService = true;
            goalCell = padCell;
        }
    }

    me.pathFound =
        startCell >= 0 && goalCell >= 0 && search(grid, goalCell, startCell, parent, queue);
    me.waypoint = me.pathFound
                      ? grid.centre(startCell == goalCell ? goalCell
                                                          : lookAhead(game, grid, decision, parent,
                                                                      startCell, goalCell))
                      : position;
    if (decision.hasTarget() && decision.distance < 850 && !decision.atBay && decision.battle &&
        !decision.goService && clearPath(game, position, me.goal))
        me.waypoint = me.goal;
}

}  // namespace vs3
