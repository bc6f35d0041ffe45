/*
 * Shows textures drawn elsewhere inside Qt Quick items. Draw, on the GUI thread, schedules an
 * update when the stamp has moved; Qt then has the item's renderer size its frame buffer and
 * render, which asks the picture source for a texture and draws it as a quad. The item and its
 * renderer share only the source hook and the registered pointer.
 */
#include "app/viewport/OffscreenPictureItems.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <spdlog/spdlog.h>

#include <memory>

namespace TAVO::Application {

namespace {

// The background the pictures are cleared to (the interface's dark grey).
constexpr float kBackground[4] = {0.22f, 0.22f, 0.24f, 1.0f};

// Stretches the source's texture over the item with one textured quad. Prepared at its first render,
// so one made after the scene graph was invalidated draws too.
class PictureFBORenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit PictureFBORenderer(const PictureSourceHook& source) : Source(source) {}
    ~PictureFBORenderer() override
    {
        // Deleting GL objects needs a current context, so without one these calls are skipped.
        if (QOpenGLContext::currentContext()) {
            vertices.destroy();
            indices.destroy();
            vao.destroy();
        }
    }

    void render() override
    {
        QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
        gl->glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // The flag is set before the attempt, so a failed set-up is logged once and not retried
        // every frame.
        if (!prepared) {
            prepared = true;
            ready = Prepare();
        }
        // The size is the one createFramebufferObject stored, after its clamp. An unregistered
        // hook yields texture 0, which leaves just the cleared background.
        const PictureSource source = Source.IsRegistered() ? Source(size.width(), size.height()) : PictureSource();
        if (!ready || source.texture == 0)
            return;
        // Qt shows the frame buffer's first row (GL's bottom) at the item's top: that row gets the
        // texture's top, where the picture has its top.
        const float s = source.s;
        const float t = source.t;
        // Each vertex is x, y, s, t, in strip order. With s 0.5 and t 0.25 the corner (-1, -1)
        // samples (0, 0.25) and (1, 1) samples (0.5, 0).
        const float quad[16] = {-1, -1, 0, t, -1, 1, 0, 0, 1, -1, s, t, 1, 1, s, 0};
        vertices.bind();
        vertices.write(0, quad, sizeof(quad));
        vertices.release();
        program->bind();
        program->setUniformValue("tex", 0);
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, source.texture);
        vao.bind();
        // The null pointer is an offset of zero into the index buffer that the VAO remembers from
        // Prepare.
        gl->glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_INT, nullptr);
        vao.release();
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        program->release();
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& requested) override
    {
        GLint largest = 0;
        QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        // Each side is limited on its own: with a limit of 16384, a request of 20000 x 1000
        // becomes 16384 x 1000.
        size = requested.boundedTo(QSize(largest, largest));
        return new QOpenGLFramebufferObject(size);
    }

private:
    // A failure leaves the item showing its background: the rest of the program carries on.
    bool Prepare()
    {
        const auto fail = [](const char* what) {
            spdlog::critical("Key editor picture: {}", what);
            return false;
        };
        if (!vao.create())
            return fail("Couldn't create VAO");
        vao.bind();
        const float quad[16] = {-1, -1, 0, 1, -1, 1, 0, 0, 1, -1, 1, 1, 1, 1, 1, 0};
        if (!vertices.create())
            return fail("Couldn't create Vertex Buffer");
        vertices.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        vertices.bind();
        // Reserves the 64 bytes that render overwrites each frame, so both arrays must keep the
        // same size.
        vertices.allocate(quad, sizeof(quad));
        const unsigned order[4] = {0, 1, 2, 3};
        if (!indices.create())
            return fail("Couldn't create Element Buffer");
        indices.bind();
        indices.allocate(order, sizeof(order));
        program = std::make_unique<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceFile(QOpenGLShader::Vertex, ":/Shaders/KeyEditorRendererFBO_VS.glsl"))
            return fail("Vertex shader compilation failed");
        if (!program->addShaderFromSourceFile(QOpenGLShader::Fragment, ":/Shaders/KeyEditorRendererFBO_FS.glsl"))
            return fail("Fragment shader compilation failed");
        if (!program->link())
            return fail("Couldn't link shader program");
        program->bind();
        program->enableAttributeArray("verCoord");
        // The stride is 16 bytes, four floats: position at byte 0, texture coordinate at byte 8.
        // The vertex buffer must be bound here, as the VAO records it with each attribute.
        program->setAttributeBuffer("verCoord", GL_FLOAT, 0, 2, 16);
        program->enableAttributeArray("texCoord");
        program->setAttributeBuffer("texCoord", GL_FLOAT, 8, 2, 16);
        program->release();
        // The VAO is released with the index buffer still bound, since unbinding that first would
        // remove it from the VAO's state.
        vao.release();
        vertices.release();
        return true;
    }

    const PictureSourceHook& Source;
    QSize size;
    bool prepared = false;
    bool ready = false;
    QOpenGLVertexArrayObject vao;
    QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer};
    std::unique_ptr<QOpenGLShaderProgram> program;
};

} // namespace

OffscreenPictureItem::OffscreenPictureItem(QQuickItem* parent, std::atomic<Renderer*>& registered,
                                           const PictureSourceHook& source)
    : QQuickFramebufferObject(parent), Registered(registered), Source(source)
{
    // Possible without a GL context, because the renderer creates its GL objects at its first
    // render. The registered pointer is thus set as soon as the item exists.
    FirstRenderer = MakeRegisteredRenderer();
}

void OffscreenPictureItem::Draw()
{
    if (OffscreenPicturesStamp.IsRegistered()) {
        const long long stamp = OffscreenPicturesStamp();
        // ShownStamp starts empty, so the first Draw always repaints.
        if (ShownStamp == stamp)
            return;
        ShownStamp = stamp;
    }
    update();
}

QQuickFramebufferObject::Renderer* OffscreenPictureItem::createRenderer() const
{
    if (Renderer* first = FirstRenderer) {
        // Ownership passes to Qt here; clearing the pointer keeps a later request from returning a
        // renderer Qt may have deleted.
        FirstRenderer = nullptr;
        return first;
    }
    return MakeRegisteredRenderer();
}

QQuickFramebufferObject::Renderer* OffscreenPictureItem::MakeRegisteredRenderer() const
{
    Renderer* made = new PictureFBORenderer(Source);
    Registered = made;
    return made;
}

} // namespace TAVO::Application
