#pragma once
// The script class "texture" with its constructors "new:texture" and
// "factory:texture".
void textureClassInstall();
