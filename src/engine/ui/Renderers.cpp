/*
 * Builds a shape's world matrix by multiplying on the right, so a vertex is scaled first, then
 * rotated, moved by center and last carried through the object's transform.
 */
#include "engine/ui/Renderers.h"

#include "engine/assets/Serialize.h"

#include <glm/gtc/matrix_transform.hpp>

namespace chiefdom {

CHIEFDOM_COMPONENT(MeshRenderer);
CHIEFDOM_COMPONENT(SkinnedMeshRenderer);
CHIEFDOM_COMPONENT(SpriteRenderer);
CHIEFDOM_COMPONENT(WorldText);

Matrix4 ShapeRenderer::ShapeToWorldMatrix() const {
    Matrix4 m = glm::translate(transform().localToWorldMatrix(), center);
    m = m * glm::mat4_cast(Quat::Euler(rotation));
    return glm::scale(m, size);
}

} // namespace chiefdom
