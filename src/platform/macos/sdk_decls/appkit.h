#pragma once

// Foundation and AppKit, as far as the Objective-C++ part of the macOS
// backend uses them: the general pasteboard, the workspace and its running
// applications, the main bundle and the process information. Objective-C++
// only.

#include <sys/types.h>

#include "platform/macos/sdk_decls/core_foundation.h"

typedef bool BOOL;
typedef long NSInteger;
typedef unsigned long NSUInteger;

@class NSString;

__attribute__((objc_root_class))
@interface NSObject
@property(readonly, copy) NSString* description;
@end

@interface NSString : NSObject
@end

@interface NSData : NSObject
@end

@interface NSArray<ObjectType> : NSObject
@property(readonly) NSUInteger count;
@end

typedef NSString* NSPasteboardType;
extern NSPasteboardType const NSPasteboardTypeString;

enum NSPasteboardContentsOptions : NSUInteger {
  NSPasteboardContentsCurrentHostOnly = 1,
};

@interface NSPasteboard : NSObject
@property(class, readonly, strong) NSPasteboard* generalPasteboard;
@property(readonly, copy) NSArray<NSPasteboardType>* types;
- (NSInteger)prepareForNewContentsWithOptions:(NSPasteboardContentsOptions)options;
- (BOOL)setString:(NSString*)string forType:(NSPasteboardType)dataType;
- (BOOL)setData:(NSData*)data forType:(NSPasteboardType)dataType;
- (NSString*)stringForType:(NSPasteboardType)dataType;
@end

@interface NSRunningApplication : NSObject
@property(readonly) pid_t processIdentifier;
@property(readonly, copy) NSString* bundleIdentifier;
@property(readonly, copy) NSString* localizedName;
+ (instancetype)runningApplicationWithProcessIdentifier:(pid_t)pid;
@end

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;
@property(readonly, strong) NSRunningApplication* frontmostApplication;
@end

@interface NSBundle : NSObject
@property(class, readonly, strong) NSBundle* mainBundle;
@property(readonly, copy) NSString* bundleIdentifier;
@property(readonly, copy) NSString* bundlePath;
@property(readonly, copy) NSString* executablePath;
@end

@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
@property(readonly) int processIdentifier;
@end
