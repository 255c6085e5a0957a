// Drawing meshes with the fixed-function pipeline: the material set-up and
// reset around a detail level, material changes between primitives (texture,
// blending, depth writes, lighting, wrap, the detail map), the fade and
// forced-alpha factors whose product is the colour alpha, the draw of
// standard, skin and sorted meshes (billboard orientation, detail-morphed
// normals, locked arrays, the cluster walk) and the separate detail-map pass.
#include "ts/tsMesh.h"

#include "math/mMathFn.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "ts/tsMaterialList.h"
#include "ts/tsRenderState.h"

#include <cmath>

namespace
{
   // The mesh layer's own part of the drawing state (one draw at a time).
   struct MeshDrawState
   {
      // Flags of the last applied material. applyMaterial compares the next material's flags with
      // these and touches only the GL state that differs, so they must match what GL really holds.
      U32 materialFlags = TSMaterialList::SWrap | TSMaterialList::TWrap;
      // Starting without a material makes the first textured primitive look like a change, and
      // that change is what enables texturing.
      U32 materialWord = MeshPrimitive::NoMaterial;
      // Scale last loaded into the texture matrix, kept here so that equal scales need no reload.
      F32 textureMatrixScale = 1.0f;
      // Lighting state found when the level began. Materials that are not self-lit get lighting
      // back only if this is set.
      bool lightingWasOn = false;
      // While set, applyMaterial treats each textured material as translucent.
      bool fadeActive = false;
      F32 fadeFactor = 1.0f;
      F32 materialFactor = 1.0f;
      F32 fogFactor = 1.0f;
      F32 forcedFactor = 1.0f;
      // The alpha last sent to GL, which can differ from the product of the factors by up to
      // 0.001.
      F32 combinedAlpha = 1.0f;
      // The blend function and front face in force before the level, put
      // back at its end so that a draw leaves the GL state as it found it.
      GLint savedBlendSrc = GL_SRC_ALPHA;
      GLint savedBlendDst = GL_ONE_MINUS_SRC_ALPHA;
      GLint savedFrontFace = GL_CCW;
   };
   MeshDrawState gDraw;

   // Bits 0-28 of a primitive's material word: the material and the
   // no-material bit.
   const U32 kWordBits = 0x1FFFFFFF;

   // Normals saved while the detail morph blends them (restored after a draw).
   Vector<Point3F> gSavedNormals;

   bool usesDetailUnit(S32 method)
   {
      return method == ShapeRenderState::DetailMapNextUnit || method == ShapeRenderState::DetailMapTwoUnits;
   }

   void selectUnit(S32 unit)
   {
      glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
   }
   void selectClientUnit(S32 unit)
   {
      glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
   }

   // Multiplies the factors and sends the result as white with that alpha: a fade of 0.5 and a
   // material factor of 0.8 give 0.4 when the others are 1. The comparison is with the last value
   // sent, so small steps add up until they pass the threshold. Force is for the start of a level,
   // when GL's current colour is unknown.
   void sendCombinedAlpha(bool force)
   {
      F32 alpha = gDraw.fadeFactor * gDraw.materialFactor * gDraw.fogFactor * gDraw.forcedFactor;
      if (!force && std::fabs(alpha - gDraw.combinedAlpha) <= 0.001f)
         return;
      gDraw.combinedAlpha = alpha;
      glColor4f(1.0f, 1.0f, 1.0f, alpha);
      // With lighting on, GL takes alpha from the diffuse material rather than from glColor, so
      // both have to be set.
      const GLfloat colour[4] = {1.0f, 1.0f, 1.0f, alpha};
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
   }

   // Unit d + 2 of the two-unit detail method: colour and alpha modulated by
   // the primary colour.
   void primaryColourCombine()
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
   }

   // The texture matrix scaled by a detail scale (identity with every element
   // but the last multiplied), when it differs from the one in force.
   void scaleTextureMatrix(F32 scale)
   {
      // Texture matrices are kept per unit, so the caller must have selected the unit that draws
      // the detail texture.
      if (std::fabs(scale - gDraw.textureMatrixScale) <= 0.001f)
         return;
      GLfloat m[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
      glMatrixMode(GL_TEXTURE);
      glLoadMatrixf(m);
      // Other matrix calls here, such as the billboard's glScalef, expect model-view mode to be
      // current.
      glMatrixMode(GL_MODELVIEW);
      gDraw.textureMatrixScale = scale;
   }

   void resetTextureMatrix()
   {
      if (std::fabs(gDraw.textureMatrixScale - 1.0f) > 0.001f)
      {
         glMatrixMode(GL_TEXTURE);
         glLoadIdentity();
         glMatrixMode(GL_MODELVIEW);
      }
      gDraw.textureMatrixScale = 1.0f;
   }

   // The detail texture of a material, or null when it has none.
   TextureRef* detailTexture(TSMaterialList* list, U32 material)
   {
      if (!list || material >= list->detailMaps.size())
         return nullptr;
      // The entry is itself an index into the same material list. A negative or out-of-range
      // index, or a null texture, counts as having no detail map.
      S32 detail = list->detailMaps[material];
      if (detail < 0 || U32(detail) >= list->size() || list->getMaterial(U32(detail)).isNull())
         return nullptr;
      return &list->getMaterial(U32(detail));
   }

   bool arraysLockable()
   {
      return gGLCaps.compiledVertexArray && gGLEntries[GLE_glLockArraysEXT].lib != nullptr;
   }

   // Step 2 of the draw: turns the model-view matrix to face the viewer.
   void orientBillboard(U32 meshFlags)
   {
      if (!(meshFlags & TSMesh::MeshBillboard))
         return;
      MatrixF m = qgl::getModelview();
      if (!(meshFlags & TSMesh::MeshBillboardZ))
      {
         // Keeping the position and dropping the rotation lines the mesh's axes up with the view
         // axes, so it faces the viewer wherever it stands.
         Point3F p = m.getPosition();
         m.identity();
         m.setPosition(p);
      }
      else
      {
         // The third column is the mesh's z axis in view space. This kind of billboard keeps that
         // axis and turns only around it.
         Point3F z(m[2], m[6], m[10]);
         Point3F x, y;
         if (std::fabs(m[6]) < 0.99f)
         {
            // This x is perpendicular to z and has no view y part. For z = (0, 0.6, 0.8) it
            // normalises to (1, 0, 0), and the cross product gives y = (0, 0.8, -0.6).
            x.set(m[10], 0.0f, -m[2]);
            MathOps::normalize3F(x);
            y = mCross(z, x);
         }
         else
         {
            // When z runs almost along the view's y axis, the x built above would be nearly zero
            // and could not be normalised reliably. Here y is built first: z = (0, 1, 0) gives y =
            // (0, 0, -1) and x = (1, 0, 0).
            y.set(0.0f, m[10], -m[6]);
            MathOps::normalize3F(y);
            x = mCross(y, z);
         }
         m.setColumn(0, x);
         m.setColumn(1, y);
         m.setColumn(2, z);
      }
      qgl::loadMatrix(m);
      const ShapeRenderState& rs = gShapeRenderState;
      // The identity rotation carries no scale, so the object's scale is multiplied in after the
      // new matrix is loaded.
      if (rs.hasObjectScale)
         glScalef(rs.objectScale.x, rs.objectScale.y, rs.objectScale.z);
   }

   void drawPrimitive(const MeshPrimitive& p, const S16* indices)
   {
      // The GL modes are consecutive, so kind 0 gives GL_TRIANGLES and kind 1 GL_TRIANGLE_STRIP.
      // Start and count are stored signed but read as unsigned, which allows values up to 65535: a
      // stored -1 means 65535.
      glDrawElements(GLenum(GL_TRIANGLES + p.kind()), GLsizei(U16(p.count)), GL_UNSIGNED_SHORT,
                     indices + U16(p.start));
   }
}

// ---------------------------------------------------------------------------
// Material state

void TSMesh::beginMaterialState()
{
   const ShapeRenderState& rs = gShapeRenderState;
   // Only the remembered scale is reset here, not the GL matrix. This relies on the matrix being
   // identity already, as endMaterialState leaves it when a detail unit is in use.
   gDraw.textureMatrixScale = 1.0f;
   gDraw.fadeFactor = gDraw.materialFactor = gDraw.fogFactor = 1.0f;
   gDraw.combinedAlpha = 1.0f;
   gDraw.fadeActive = false;
   gDraw.forcedFactor = rs.forcedAlpha;

   const S32 d = rs.detailMapTextureUnit;
   const S32 base = rs.baseTextureUnit;
   // One extra unit after the base: the previous colour times the detail texel, doubled. A texel
   // of 0.5 therefore leaves the colour unchanged, while darker and brighter texels shade it down
   // or up.
   if (rs.detailMapMethod == ShapeRenderState::DetailMapNextUnit)
   {
      selectClientUnit(d);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      selectClientUnit(base);
      selectUnit(d);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      // Alpha passes through from the previous unit, so the detail texture cannot alter
      // transparency.
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 2.0f);
      selectUnit(base);
   }
   else if (rs.detailMapMethod == ShapeRenderState::DetailMapTwoUnits)
   {
      selectClientUnit(d);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      selectClientUnit(base);
      // Unit d computes a * (1 - texel) + (1 - a) * texel, which pulls the detail toward mid grey
      // as detailMapAlpha falls. At 1, a is 0 and the texel is used as it is; at 0.5, a is 0.25
      // and texels span 0.25 to 0.75; at 0, the result is 0.5 everywhere.
      const F32 a = (1.0f - rs.detailMapAlpha) * 0.5f;
      const GLfloat constant[4] = {a, a, a, 1.0f - a};
      selectUnit(d);
      glEnable(GL_TEXTURE_2D);
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_CONSTANT_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_CONSTANT_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_CONSTANT_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      selectUnit(d + 1);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      // Doubling makes the mid grey from unit d neutral: 0.5 times the base texel times 2 is the
      // base texel again.
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 2.0f);
      selectUnit(d + 2);
      primaryColourCombine();
      selectUnit(base);
   }

   // These values describe the GL state set up below: no texture, no blending, depth writes on and
   // the ordinary blend function. Changing one side without the other would make applyMaterial
   // skip a state change it needs.
   gDraw.materialFlags = TSMaterialList::SWrap | TSMaterialList::TWrap;
   gDraw.materialWord = MeshPrimitive::NoMaterial;

   // Must be read before the calls below replace these settings; endMaterialState puts them back.
   glGetIntegerv(GL_BLEND_SRC, &gDraw.savedBlendSrc);
   glGetIntegerv(GL_BLEND_DST, &gDraw.savedBlendDst);
   glGetIntegerv(GL_FRONT_FACE, &gDraw.savedFrontFace);
   glEnable(GL_CULL_FACE);
   glFrontFace(GL_CW);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // The two-unit detail method has set the base unit up as its unit d + 1
   // (the base texture times the detail, doubled): plain MODULATE there
   // would drop the doubling and draw the shape at half brightness.
   if (!(rs.detailMapMethod == ShapeRenderState::DetailMapTwoUnits && base == d + 1))
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
   // Sampled before a self-lit material can switch lighting off.
   gDraw.lightingWasOn = glIsEnabled(GL_LIGHTING) == GL_TRUE;
   sendCombinedAlpha(true);
   glDisable(GL_TEXTURE_2D);
}

// Undoes beginMaterialState. The detail units come first, because the client-state and texture
// calls that follow act on whichever unit is selected and are meant for the base unit.
void TSMesh::endMaterialState()
{
   const ShapeRenderState& rs = gShapeRenderState;
   const S32 d = rs.detailMapTextureUnit;
   const S32 base = rs.baseTextureUnit;
   if (usesDetailUnit(rs.detailMapMethod))
   {
      selectUnit(d);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glDisable(GL_TEXTURE_2D);
      // Has to run while unit d is still selected, since that unit's matrix holds the detail
      // scale.
      resetTextureMatrix();
      if (rs.detailMapMethod == ShapeRenderState::DetailMapTwoUnits)
      {
         const GLfloat zero[4] = {0, 0, 0, 0};
         glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero);
         selectUnit(d + 1);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
         glDisable(GL_TEXTURE_2D);
      }
      // Acts on the unit selected at this point: d for the next-unit method, d + 1 for the
      // two-unit method. Those are the units whose scale was set to 2.
      glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
      selectClientUnit(d);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      selectClientUnit(base);
   }
   // Selecting a unit needs the multitexture entry points, so it is skipped where the capability
   // is absent.
   if (gGLCaps.multitexture)
      selectUnit(base);

   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDisable(GL_CULL_FACE);
   glDepthMask(GL_TRUE);
   // The last material drawn may have been self-lit and left lighting off.
   if (gDraw.lightingWasOn && glIsEnabled(GL_LIGHTING) != GL_TRUE)
      glEnable(GL_LIGHTING);
   glBlendFunc(GLenum(gDraw.savedBlendSrc), GLenum(gDraw.savedBlendDst));
   glFrontFace(GLenum(gDraw.savedFrontFace));
   if (base != 0)
   {
      selectUnit(0);
      selectClientUnit(0);
   }
}

// Makes the material in the word current: binds its texture, changes the blend, depth and lighting
// state that differs from the previous material, sets up the detail unit and updates the alpha.
// Callers pass the word without its kind bits and skip the call when it equals the current one.
void TSMesh::applyMaterial(U32 word, TSMaterialList* list)
{
   const ShapeRenderState& rs = gShapeRenderState;
   // True when either the new or the previous word has no material, the two cases where texturing
   // must be switched off or on.
   if ((word | gDraw.materialWord) & MeshPrimitive::NoMaterial)
   {
      if (word & MeshPrimitive::NoMaterial)
      {
         glDisable(GL_TEXTURE_2D);
         glDisable(GL_BLEND);
         glDepthMask(GL_TRUE);
         // Blending has just been turned off, so the remembered flag must go too; otherwise a
         // following translucent material would show no change and be drawn opaque.
         gDraw.materialFlags &= ~U32(TSMaterialList::Translucent);
         gDraw.materialWord = word & kWordBits;
         return;
      }
      glEnable(GL_TEXTURE_2D);
   }

   const U32 index = word & MeshPrimitive::MaterialMask;
   U32 flags = list ? list->getFlags(index) : 0;
   // An opaque material needs blending as well while the object fades or alpha is forced, or the
   // alpha would have no visible effect.
   if (gDraw.fadeActive || rs.forcedAlphaOn)
      flags |= TSMaterialList::Translucent;
   // Holds only the bits that differ. NeverEnvMap is left out because it affects just the alpha
   // factor computed at the end, not the GL state in this block.
   const U32 changed = (flags ^ gDraw.materialFlags) & ~U32(TSMaterialList::NeverEnvMap);
   gDraw.materialFlags = flags;
   gDraw.materialWord = index;

   // Without a list, or with an index beyond it, texture 0 is bound, GL's default texture object.
   glBindTexture(GL_TEXTURE_2D, list && index < list->size() ? list->getMaterial(index).getGLName() : 0);

   if (changed)
   {
      if (flags & TSMaterialList::Translucent)
      {
         // Translucent surfaces do not write depth, so they cannot hide others drawn after them.
         glEnable(GL_BLEND);
         glDepthMask(GL_FALSE);
      }
      else
      {
         glDisable(GL_BLEND);
         glDepthMask(GL_TRUE);
      }
      if (changed & (TSMaterialList::Additive | TSMaterialList::Subtractive))
      {
         // Additive wins when both bits are set. The last case restores the ordinary function
         // after either special mode.
         if (flags & TSMaterialList::Additive)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
         else if (flags & TSMaterialList::Subtractive)
            glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
         else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      if (changed & TSMaterialList::SelfLit)
      {
         if (rs.detailMapMethod == ShapeRenderState::DetailMapTwoUnits)
         {
            selectUnit(rs.detailMapTextureUnit + 2);
            if (flags & TSMaterialList::SelfLit)
               glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            else
               primaryColourCombine();
            selectUnit(rs.baseTextureUnit);
         }
         if ((flags & TSMaterialList::SelfLit) || !gDraw.lightingWasOn)
            glDisable(GL_LIGHTING);
         else
            glEnable(GL_LIGHTING);
      }
   }

   // Wrap modes belong to the bound texture object, not to the context, so they are sent after
   // each bind even when the flags are the same.
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TSMaterialList::SWrap) ? GL_REPEAT : GL_CLAMP);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TSMaterialList::TWrap) ? GL_REPEAT : GL_CLAMP);

   if (usesDetailUnit(rs.detailMapMethod))
   {
      selectUnit(rs.detailMapTextureUnit);
      if (TextureRef* detail = detailTexture(list, index))
      {
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, detail->getGLName());
         // A material beyond the end of the scale list uses its detail texture unscaled.
         scaleTextureMatrix(index < list->detailScales.size() ? list->detailScales[index] : 1.0f);
      }
      else
         glDisable(GL_TEXTURE_2D);
      // The next bind and the calls after the draw expect the base unit to be selected.
      selectUnit(rs.baseTextureUnit);
   }

   // Otherwise the colour alpha carries the reflection strength: an amount of 0.6 with
   // environmentMapAlpha 0.5 gives 0.3.
   if (flags & TSMaterialList::NeverEnvMap)
      gDraw.materialFactor = 1.0f;
   else
      gDraw.materialFactor =
         (list && index < list->reflectionAmounts.size() ? list->reflectionAmounts[index] : 1.0f) *
         rs.environmentMapAlpha;
   sendCombinedAlpha(false);
}

void TSMesh::setFadeAlpha(F32 value)
{
   gDraw.fadeFactor = value;
   sendCombinedAlpha(false);
   // Read at the next applyMaterial call; setting it does not change the blending state by itself.
   gDraw.fadeActive = true;
}

void TSMesh::clearFadeAlpha()
{
   // Goes through setFadeAlpha to send the restored alpha. That call sets the flag again, so it
   // must be cleared afterwards.
   setFadeAlpha(1.0f);
   gDraw.fadeActive = false;
}

U32 TSMesh::currentMaterialFlags()
{
   // Includes the Translucent bit that a fade or forced alpha added, not just the material's own
   // flags.
   return gDraw.materialFlags;
}

F32 TSMesh::currentAlpha()
{
   return gDraw.combinedAlpha;
}

// ---------------------------------------------------------------------------
// Drawing

void TSMesh::setArrays(const Point3F* vertices, const Point3F* normalArray, const Point2F* texCoords)
{
   const ShapeRenderState& rs = gShapeRenderState;
   // GL keeps these pointers and reads through them when drawing, so the arrays must stay in place
   // until the primitives are drawn. A stride of 0 means tightly packed elements.
   glVertexPointer(3, GL_FLOAT, 0, vertices);
   glNormalPointer(GL_FLOAT, 0, normalArray);
   glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
   if (usesDetailUnit(rs.detailMapMethod))
   {
      // The detail unit uses the same coordinates as the base texture; its texture matrix supplies
      // the different scale.
      selectClientUnit(rs.detailMapTextureUnit);
      glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
      selectClientUnit(rs.baseTextureUnit);
   }
}

bool TSMesh::drawableFrames(S32 frame, S32 materialFrame) const
{
   // Frames lie one after another, so frame 2 of a mesh with 100 vertices per frame needs at least
   // 300 vertices and 300 normals.
   return framesValid(frame, materialFrame) && verts.count >= (frame + 1) * vertsPerFrame &&
          normals.count >= (frame + 1) * vertsPerFrame;
}

void TSMesh::render(S32 frame, S32 materialFrame, TSMaterialList* materials)
{
   if (vertsPerFrame < 1 || !drawableFrames(frame, materialFrame))
      return;
   orientBillboard(meshFlags);

   const S32 firstVert = frame * vertsPerFrame;
   // The blend below writes into the mesh's own normals, which other detail levels may share,
   // hence the copy and the restore at the end.
   Point3F* frameNormals = normals.data + firstVert;
   // The normals this detail adds blend toward their merge targets.
   const S32 merged = mergeIndices.count <= vertsPerFrame ? mergeIndices.count : 0;
   // The vertices this detail adds are the last ones of the frame: with 10 vertices and 3 merge
   // indices they are 7, 8 and 9.
   const S32 firstMerged = vertsPerFrame - merged;
   if (gSavedNormals.size() < U32(merged))
      gSavedNormals.setSize(U32(merged));
   const F32 t = gShapeRenderState.intraDetailLevel;
   // All originals are saved before the first is blended, because a merge target may itself be one
   // of these normals.
   for (S32 i = 0; i < merged; i++)
      gSavedNormals[U32(i)] = frameNormals[firstMerged + i];
   for (S32 i = 0; i < merged; i++)
   {
      S32 target = U16(mergeIndices[i]);
      // A target in the merged range is read from the saved copy, as its live value may already be
      // blended. With firstMerged 7, target 8 is saved entry 1 and target 3 is read from the
      // frame.
      Point3F to = target >= firstMerged ? gSavedNormals[U32(target - firstMerged)] : frameNormals[target];
      // A t of 1 keeps the vertex's own normal and 0 gives the target's; 0.25 takes a quarter of
      // its own and three quarters of the target's.
      frameNormals[firstMerged + i] = gSavedNormals[U32(i)] * t + to * (1.0f - t);
   }

   setArrays(verts.data + firstVert, frameNormals, tverts.data + materialFrame * vertsPerFrame);
   const bool lock = arraysLockable();
   // Locking promises GL that the vertex data will not change until the unlock, so the blend has
   // to be finished here and the restore must wait until after it.
   if (lock)
      glLockArraysEXT(0, vertsPerFrame);
   for (const MeshPrimitive& p : primitives)
   {
      // The kind bits are masked off, so a strip and a triangle list with the same material do not
      // cause a change.
      if ((p.material & kWordBits) != gDraw.materialWord)
         applyMaterial(p.material & kWordBits, materials);
      drawPrimitive(p, indices.data);
   }
   if (lock)
      glUnlockArraysEXT();
   for (S32 i = 0; i < merged; i++)
      frameNormals[firstMerged + i] = gSavedNormals[U32(i)];
}

void TSSkinMesh::render(S32 frame, S32 materialFrame, TSMaterialList* materials)
{
   // Must come first: the base draw checks and reads the verts and normals that this computes.
   updateSkin();
   TSMesh::render(frame, materialFrame, materials);
}

void TSSortedMesh::render(S32 frame, S32 materialFrame, TSMaterialList* materials)
{
   // Frames here have their own vertex counts and offsets, so the base class's check on
   // equal-sized frames does not fit.
   if (vertsPerFrame < 1 || frame < 0 || frame >= sortedFrameCount())
      return;
   orientBillboard(meshFlags);
   // Read after the billboard turn, so that the camera position matches the orientation being
   // drawn. The translation of the inverse is the eye's position in mesh space, where the cluster
   // planes are defined.
   MatrixF toMesh = qgl::getModelview();
   MathOps::matrixInverse(toMesh);
   const Point3F camera = toMesh.getPosition();

   // A material frame of 0 means that the texture coordinates follow the mesh frame: frame 3 with
   // material frame 0 uses coordinate set 3, while material frame 2 would use set 2.
   const S32 tframe = materialFrame != 0 ? materialFrame : frame;
   if (tframe < 0 || tframe >= firstTVerts.count)
      return;
   const S32 count = frameVertCount[frame];
   // Each pointer starts at its frame's first element, so the primitives' indices count from the
   // frame and not from the whole array.
   setArrays(verts.data + firstVerts[frame], normals.data + firstVerts[frame], tverts.data + firstTVerts[tframe]);
   const bool lock = arraysLockable();
   if (lock)
      glLockArraysEXT(0, count);
   if (alwaysWriteDepth)
      glDepthMask(GL_TRUE);
   // Clusters were checked for cycles when the shape loaded; the bound keeps
   // the walk finite whatever happens.
   S32 cluster = startCluster[frame];
   for (S32 steps = 0; cluster >= 0 && cluster < clusters.count && steps <= clusters.count; steps++)
   {
      const MeshCluster& c = clusters[cluster];
      for (S32 i = c.startPrimitive; i < c.endPrimitive; i++)
      {
         const MeshPrimitive& p = primitives[i];
         if ((p.material & kWordBits) != gDraw.materialWord)
         {
            // A translucent material turns depth writes off here, so alwaysWriteDepth has to turn
            // them on again after each change.
            applyMaterial(p.material & kWordBits, materials);
            if (alwaysWriteDepth)
               glDepthMask(GL_TRUE);
         }
         drawPrimitive(p, indices.data);
      }
      // Picks the next cluster by the camera's side of this one's plane. With normal (0, 0, 1) and
      // k = 2, a camera at z = 5 goes to frontCluster and one at z = 1, or exactly on the plane,
      // to backCluster. Equal links need no test.
      if (c.frontCluster != c.backCluster && c.k < mDot(c.normal, camera))
         cluster = c.frontCluster;
      else
         cluster = c.backCluster;
   }
   if (lock)
      glUnlockArraysEXT();
   // Puts depth writes back to what the remembered flags say. The next mesh may start with the
   // same material and then would not call applyMaterial.
   if (alwaysWriteDepth && (gDraw.materialFlags & TSMaterialList::Translucent))
      glDepthMask(GL_FALSE);
}

// ---------------------------------------------------------------------------
// The separate detail-map pass

void TSMesh::beginDetailMapPass()
{
   const ShapeRenderState& rs = gShapeRenderState;
   gDraw.textureMatrixScale = 1.0f;
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glEnable(GL_CULL_FACE);
   glFrontFace(GL_CW);
   glDepthMask(GL_TRUE);
   // The result is source times destination, added twice, so the pass multiplies the drawn image
   // by twice its own colour. A source of 0.5 leaves a pixel as it was.
   glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   // GL_BLEND mixes the primary colour a and the environment colour 1 - a by the texel, the same
   // fade toward mid grey as in the two-unit method. With detailMapAlpha 0, a is 0.5 and the pass
   // changes nothing.
   const F32 a = (1.0f - rs.detailMapAlpha) * 0.5f;
   const GLfloat envColour[4] = {1.0f - a, 1.0f - a, 1.0f - a, 1.0f};
   glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
   glColor4f(a, a, a, 1.0f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
   // With lighting on, the lit colour would replace the value a sent by glColor4f and upset the
   // mix.
   glDisable(GL_LIGHTING);
}

void TSMesh::renderDetailMap(S32 frame, S32 materialFrame, TSMaterialList* materials)
{
   if (vertsPerFrame < 1 || !drawableFrames(frame, materialFrame))
      return;
   setArrays(verts.data + frame * vertsPerFrame, normals.data + frame * vertsPerFrame,
             tverts.data + materialFrame * vertsPerFrame);
   const bool lock = arraysLockable();
   if (lock)
      glLockArraysEXT(0, vertsPerFrame);
   // No masked word can have all bits set, so the first primitive always looks up its detail
   // texture.
   U32 word = ~0u;
   bool skip = true;
   for (const MeshPrimitive& p : primitives)
   {
      U32 w = p.material & kWordBits;
      if (w != word)
      {
         word = w;
         TextureRef* detail = (w & MeshPrimitive::NoMaterial) ? nullptr : detailTexture(materials, w);
         // Primitives without a detail texture are left out of this pass, and the choice holds
         // until the material word changes.
         skip = detail == nullptr;
         if (detail)
         {
            glBindTexture(GL_TEXTURE_2D, detail->getGLName());
            U32 index = w & MeshPrimitive::MaterialMask;
            scaleTextureMatrix(index < materials->detailScales.size() ? materials->detailScales[index] : 1.0f);
         }
      }
      if (!skip)
         drawPrimitive(p, indices.data);
   }
   if (lock)
      glUnlockArraysEXT();
}

void TSMesh::endDetailMapPass()
{
   glEnable(GL_LIGHTING);
   // Later draws on this unit would otherwise inherit the last detail scale.
   resetTextureMatrix();
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_CULL_FACE);
   glDepthMask(GL_TRUE);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   const GLfloat zero[4] = {0, 0, 0, 0};
   glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// ---------------------------------------------------------------------------
// Decals

void DecalMesh::beginDecalDraw()
{
   glEnable(GL_POLYGON_OFFSET_FILL);
   // Moves the decal's depth slightly toward the viewer. It lies on the same surface as the
   // target, and equal depths would otherwise flicker between the two.
   glPolygonOffset(-1.0f, -1.0f);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Decals lie on geometry already drawn, so they test against its depth without replacing it.
   glDepthMask(GL_FALSE);
}

void DecalMesh::endDecalDraw()
{
   glDisable(GL_POLYGON_OFFSET_FILL);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
}

void DecalMesh::render(S32 targetFrame, S32 frame, TSMaterialList* materials)
{
   TSMesh* target = targetMesh;
   // Each decal frame owns four floats in both plane arrays, so frame 1 needs at least 8 in each.
   // The target must also hold the whole vertex frame that is read below.
   if (!target || frame < 0 || frame >= frameCount() || texGenS.count < 4 * (frame + 1) ||
       texGenT.count < 4 * (frame + 1) || target->vertsPerFrame < 1 || targetFrame < 0 ||
       target->verts.count < (targetFrame + 1) * target->vertsPerFrame)
      return;
   const S32 count = target->vertsPerFrame;
   const Point3F* frameVerts = target->verts.data + targetFrame * count;
   const F32* s = texGenS.data + 4 * frame;
   const F32* t = texGenT.data + 4 * frame;
   // Shared by all decals and only ever grown. GL reads from it during the draws below, so it must
   // not be resized before they finish.
   static Vector<Point2F> coords;
   if (coords.size() < U32(count))
      coords.setSize(U32(count));
   for (S32 i = 0; i < count; i++)
   {
      const Point3F& v = frameVerts[i];
      // Each coordinate is a plane evaluated at the vertex: s = (1, 0, 0, 0.5) maps a vertex with
      // x = 2 to 2.5.
      coords[U32(i)].set(s[0] * v.x + s[1] * v.y + s[2] * v.z + s[3], t[0] * v.x + t[1] * v.y + t[2] * v.z + t[3]);
   }
   glVertexPointer(3, GL_FLOAT, 0, frameVerts);
   glTexCoordPointer(2, GL_FLOAT, 0, coords.address());
   const U32 index = material & MeshPrimitive::MaterialMask;
   glBindTexture(GL_TEXTURE_2D, materials && index < materials->size() ? materials->getMaterial(index).getGLName() : 0);
   const S32 first = startPrimitive[frame];
   // A frame's primitives run up to the start of the next frame, and the last frame's to the end
   // of the array. With starts 0, 4, 9 and 12 primitives, frame 1 draws 4 to 8 and frame 2 draws 9
   // to 11.
   const S32 end = frame + 1 < frameCount() ? startPrimitive[frame + 1] : primitives.count;
   // The range is clamped to the primitives present; a start at or past the end draws nothing.
   for (S32 i = first < 0 ? 0 : first; i < end && i < primitives.count; i++)
      drawPrimitive(primitives[i], indices.data);
}
