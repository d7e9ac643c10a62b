#include "drawing/entity.h"

#include <cmath>

namespace drawing {

bool Ucs::isWorld() const {
    return origin == Point3{} && xAxis == Point3{1.0, 0.0, 0.0} && yAxis == Point3{0.0, 1.0, 0.0};
}

std::string_view dxfTypeOf(EntityKind kind) {
    switch (kind) {
        case EntityKind::Line:
            return "LINE";
        case EntityKind::Circle:
            return "CIRCLE";
        case EntityKind::Arc:
            return "ARC";
        case EntityKind::Text:
            return "TEXT";
        case EntityKind::AttributeDefinition:
            return "ATTDEF";
        case EntityKind::Attribute:
            return "ATTRIB";
        case EntityKind::BlockReference:
            return "INSERT";
        case EntityKind::Hatch:
            return "HATCH";
        case EntityKind::Other:
            break;
    }
    return {};
}

const SharedName& layerZero() {
    static const SharedName zero("0");
    return zero;
}

const SharedName& standardStyle() {
    static const SharedName standard("Standard");
    return standard;
}

std::string_view Entity::dxfType() const {
    if (kind == EntityKind::Other) return static_cast<const OtherEntity*>(this)->type;
    return dxfTypeOf(kind);
}

void Entity::operator delete(Entity* entity, std::destroying_delete_t) {
    if (!entity) return;
    const bool inArena = entity->inArena_;
    entity->~Entity();
    if (!inArena) ::operator delete(entity);
}

const XDataRecord* Entity::findXData(std::string_view application) const {
    return drawing::findXData(xdata, application);
}

namespace {
Point3 onCircle(const Point3& c, double r, double angle) {
    return {c.x + r * std::cos(angle), c.y + r * std::sin(angle), c.z};
}
}  // namespace

Point3 Arc::startPoint() const {
    return onCircle(center, radius, startAngle);
}
Point3 Arc::endPoint() const {
    return onCircle(center, radius, endAngle);
}
Point3 ArcEdge::startPoint() const {
    return onCircle(center, radius, startAngle);
}
Point3 ArcEdge::endPoint() const {
    return onCircle(center, radius, endAngle);
}

bool Hatch::solid() const {
    return patternName == "SOLID" || patternName == "solid";
}

bool translate(Entity& entity, const Point3& d) {
    switch (entity.kind) {
        case EntityKind::Line: {
            auto& e = static_cast<Line&>(entity);
            e.start = e.start + d;
            e.end = e.end + d;
            return true;
        }
        case EntityKind::Circle:
            static_cast<Circle&>(entity).center = static_cast<Circle&>(entity).center + d;
            return true;
        case EntityKind::Arc:
            static_cast<Arc&>(entity).center = static_cast<Arc&>(entity).center + d;
            return true;
        case EntityKind::Text:
        case EntityKind::AttributeDefinition:
        case EntityKind::Attribute: {
            auto& e = static_cast<TextBase&>(entity);
            e.insertion = e.insertion + d;
            e.alignmentPoint = e.alignmentPoint + d;
            return true;
        }
        case EntityKind::BlockReference: {
            auto& e = static_cast<BlockReference&>(entity);
            e.insertion = e.insertion + d;
            for (auto& a : e.attributes)
                translate(*a, d);
            return true;
        }
        case EntityKind::Hatch: {
            // Edges lie in the hatch's plane; its height is the elevation.
            auto& e = static_cast<Hatch&>(entity);
            if (!e.boundaryHeld) return false;
            const Point3 flat{d.x, d.y, 0.0};
            for (auto& loop : e.loops) {
                for (auto& edge : loop.edges) {
                    if (auto* l = std::get_if<LineEdge>(&edge)) {
                        l->start = l->start + flat;
                        l->end = l->end + flat;
                    } else {
                        auto& a = std::get<ArcEdge>(edge);
                        a.center = a.center + flat;
                    }
                }
            }
            e.elevation += d.z;
            return true;
        }
        case EntityKind::Other:
            break;
    }
    return false;
}

}  // namespace drawing
