#include "host/drawing_objects.h"

namespace host::detail {

std::string_view className(const drawing::Entity& e) {
    using K = drawing::EntityKind;
    switch (e.kind) {
        case K::Line:
            return "AcDbLine";
        case K::Circle:
            return "AcDbCircle";
        case K::Arc:
            return "AcDbArc";
        case K::Text:
            return "AcDbText";
        case K::AttributeDefinition:
            return "AcDbAttributeDefinition";
        case K::Attribute:
            return "AcDbAttribute";
        case K::BlockReference:
            return "AcDbBlockReference";
        case K::Hatch:
            return "AcDbHatch";
        case K::Other:
            break;
    }
    // The class names of the types the file may hold; dispatched on the type's hash, as the
    // members are, and confirmed by comparing the name.
    const std::string_view type = e.dxfType();
    std::string_view known, name;
    switch (Member::hashOf(type)) {
        case "LWPOLYLINE"_member:
            known = "LWPOLYLINE";
            name = "AcDbPolyline";
            break;
        case "POLYLINE"_member:
            known = "POLYLINE";
            name = "AcDb2dPolyline";
            break;
        case "MTEXT"_member:
            known = "MTEXT";
            name = "AcDbMText";
            break;
        case "POINT"_member:
            known = "POINT";
            name = "AcDbPoint";
            break;
        case "ELLIPSE"_member:
            known = "ELLIPSE";
            name = "AcDbEllipse";
            break;
        case "SPLINE"_member:
            known = "SPLINE";
            name = "AcDbSpline";
            break;
        case "SOLID"_member:
            known = "SOLID";
            name = "AcDbSolid";
            break;
        case "TRACE"_member:
            known = "TRACE";
            name = "AcDbTrace";
            break;
        case "3DFACE"_member:
            known = "3DFACE";
            name = "AcDbFace";
            break;
        case "3DSOLID"_member:
            known = "3DSOLID";
            name = "AcDb3dSolid";
            break;
        case "REGION"_member:
            known = "REGION";
            name = "AcDbRegion";
            break;
        case "BODY"_member:
            known = "BODY";
            name = "AcDbBody";
            break;
        case "DIMENSION"_member:
            known = "DIMENSION";
            name = "AcDbRotatedDimension";
            break;
        case "LEADER"_member:
            known = "LEADER";
            name = "AcDbLeader";
            break;
        case "MLEADER"_member:
            known = "MLEADER";
            name = "AcDbMLeader";
            break;
        case "MULTILEADER"_member:
            known = "MULTILEADER";
            name = "AcDbMLeader";
            break;
        case "TOLERANCE"_member:
            known = "TOLERANCE";
            name = "AcDbFcf";
            break;
        case "VIEWPORT"_member:
            known = "VIEWPORT";
            name = "AcDbViewport";
            break;
        case "RAY"_member:
            known = "RAY";
            name = "AcDbRay";
            break;
        case "XLINE"_member:
            known = "XLINE";
            name = "AcDbXline";
            break;
        case "MLINE"_member:
            known = "MLINE";
            name = "AcDbMline";
            break;
        case "IMAGE"_member:
            known = "IMAGE";
            name = "AcDbRasterImage";
            break;
        case "WIPEOUT"_member:
            known = "WIPEOUT";
            name = "AcDbWipeout";
            break;
        case "OLE2FRAME"_member:
            known = "OLE2FRAME";
            name = "AcDbOle2Frame";
            break;
        case "SHAPE"_member:
            known = "SHAPE";
            name = "AcDbShape";
            break;
        case "TABLE"_member:
            known = "TABLE";
            name = "AcDbTable";
            break;
        case "MESH"_member:
            known = "MESH";
            name = "AcDbSubDMesh";
            break;
        case "SURFACE"_member:
            known = "SURFACE";
            name = "AcDbSurface";
            break;
        case "HELIX"_member:
            known = "HELIX";
            name = "AcDbHelix";
            break;
        case "UNDERLAY"_member:
            known = "UNDERLAY";
            name = "AcDbUnderlayReference";
            break;
        case "PDFUNDERLAY"_member:
            known = "PDFUNDERLAY";
            name = "AcDbPdfReference";
            break;
        case "DWFUNDERLAY"_member:
            known = "DWFUNDERLAY";
            name = "AcDbDwfReference";
            break;
        case "DGNUNDERLAY"_member:
            known = "DGNUNDERLAY";
            name = "AcDbDgnReference";
            break;
        case "ACAD_PROXY_ENTITY"_member:
            known = "ACAD_PROXY_ENTITY";
            name = "AcDbProxyEntity";
            break;
        case "LINE"_member:
            known = "LINE";
            name = "AcDbLine";
            break;
        case "CIRCLE"_member:
            known = "CIRCLE";
            name = "AcDbCircle";
            break;
        case "ARC"_member:
            known = "ARC";
            name = "AcDbArc";
            break;
        case "TEXT"_member:
            known = "TEXT";
            name = "AcDbText";
            break;
        case "INSERT"_member:
            known = "INSERT";
            name = "AcDbBlockReference";
            break;
        case "HATCH"_member:
            known = "HATCH";
            name = "AcDbHatch";
            break;
        case "ATTDEF"_member:
            known = "ATTDEF";
            name = "AcDbAttributeDefinition";
            break;
        case "ATTRIB"_member:
            known = "ATTRIB";
            name = "AcDbAttribute";
            break;
        default:
            break;
    }
    return !name.empty() && type == known ? name : std::string_view("AcDbEntity");
}

}  // namespace host::detail
