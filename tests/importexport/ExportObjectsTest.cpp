// The export objects on the Qt side: their meta-object names and casts.
#include "importexport/assimp/AssimpExporter.h"
#include "importexport/assimp/AssimpLoader.h"
#include "importexport/gltf/GLTFJsonExporter.h"

#include <gtest/gtest.h>

#include <QMetaMethod>

namespace TAVO::Testing {

TEST(ExportObjects, MetaObjectsNameTheirClassesAndCastsHoldOnlyWithinAClass)
{
    using namespace ImportExport;
    QObject* gltf = &GetGLTFJsonExporter();
    QObject* shell = &GetAssimpExporter();
    EXPECT_STREQ(gltf->metaObject()->className(), "TAVO::ImportExport::GLTFJsonExporter");
    EXPECT_STREQ(shell->metaObject()->className(), "TAVO::ImportExport::AssimpExporter");
    EXPECT_EQ(qobject_cast<GLTFJsonExporter*>(gltf), &GetGLTFJsonExporter());
    EXPECT_EQ(qobject_cast<AssimpExporter*>(gltf), nullptr);
    EXPECT_EQ(qobject_cast<GLTFJsonExporter*>(shell), nullptr);
    EXPECT_EQ(qobject_cast<AssimpLoader*>(shell), nullptr);
    // The glTF exporter's one meta-method is its signal; the shell has none of its own.
    const QMetaObject* meta = gltf->metaObject();
    ASSERT_EQ(meta->methodCount() - meta->methodOffset(), 1);
    EXPECT_EQ(meta->method(meta->methodOffset()).methodSignature(), "FileExported()");
    EXPECT_EQ(shell->metaObject()->methodCount(), shell->metaObject()->methodOffset());
}

} // namespace TAVO::Testing
