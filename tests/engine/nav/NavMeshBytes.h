#pragma once
// A graph's tiles byte for byte (links and all), in the navmesh's own order: two graphs with the same
// history compare equal exactly when they came out the same.
#include "engine/nav/NavGraph.h"

#include <DetourNavMesh.h>

#include <vector>

namespace chiefdom::testing_support {

inline std::vector<std::vector<unsigned char>> TileBytes(const NavGraph& g) {
    std::vector<std::vector<unsigned char>> out;
    const dtNavMesh* nav = g.navMesh();
    if (!nav) return out;
    for (int i = 0; i < nav->getMaxTiles(); ++i)
        if (const dtMeshTile* tile = nav->getTile(i); tile && tile->header)
            out.emplace_back(tile->data, tile->data + tile->dataSize);
    return out;
}

} // namespace chiefdom::testing_support
