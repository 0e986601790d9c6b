/* Upgrade 3 of the inventory database: several trackers on one server,
   second round. Each statement may run again, as in the upgrades before.
   - A computer deleted while another tracker stores a file of it: when
     SPCREATENEWWS finds the record gone once it may lock it, it creates
     the computer again in the same transaction (the file is then its
     first audit), never goes on with the ID of the deleted record. A wait
     for a record that runs out (a transaction with a lock timeout) ends
     the call instead of waiting again, and so does a wait for a name's
     key that another transaction holds (QZ_NAME_TAKEN).
   - One record per work group name and per user name: QZSYS101 and
     QZSYS051 hold each name's key, UPPER(TRIM(name)), under a primary key,
     claimed by SPCREATENEWWS as it claims a computer's name. Of the records
     a name may already have twice, the first keeps the key and takes the
     computers created later; nothing fails on the others. */

EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS101',
  'CREATE TABLE QZSYS101 (GROUPKEY VARCHAR(100) NOT NULL PRIMARY KEY, ID INTEGER NOT NULL)');
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS051',
  'CREATE TABLE QZSYS051 (USERKEY VARCHAR(100) NOT NULL PRIMARY KEY, USERID INTEGER NOT NULL)');
COMMIT;
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS101_ID', 'CREATE INDEX QZSYS101_ID ON QZSYS101 (ID)');
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS051_USERID', 'CREATE INDEX QZSYS051_USERID ON QZSYS051 (USERID)');
COMMIT;

SET TERM ^ ;

/* Each computer, work group and user name that has no key gets one, held
   by its first record (the lowest ID): twins stored before the keys keep
   their records, and later work goes to the first. */
CREATE OR ALTER PROCEDURE SPFILLNAMEKEYS
AS
BEGIN
  INSERT INTO QZSYS002 (MACHINEKEY, ID)
    SELECT UPPER(TRIM(C.MACHINENAME)), MIN(C.ID) FROM QZCOM000 C
     WHERE TRIM(COALESCE(C.MACHINENAME, '')) <> ''
       AND NOT EXISTS (SELECT 1 FROM QZSYS002 K WHERE K.MACHINEKEY = UPPER(TRIM(C.MACHINENAME)))
     GROUP BY UPPER(TRIM(C.MACHINENAME));
  INSERT INTO QZSYS101 (GROUPKEY, ID)
    SELECT UPPER(TRIM(G.NAME)), MIN(G.ID) FROM QZSYS100 G
     WHERE TRIM(COALESCE(G.NAME, '')) <> ''
       AND NOT EXISTS (SELECT 1 FROM QZSYS101 K WHERE K.GROUPKEY = UPPER(TRIM(G.NAME)))
     GROUP BY UPPER(TRIM(G.NAME));
  INSERT INTO QZSYS051 (USERKEY, USERID)
    SELECT UPPER(TRIM(U.USERNAME)), MIN(U.USERID) FROM QZSYS050 U
     WHERE TRIM(COALESCE(U.USERNAME, '')) <> ''
       AND NOT EXISTS (SELECT 1 FROM QZSYS051 K WHERE K.USERKEY = UPPER(TRIM(U.USERNAME)))
     GROUP BY UPPER(TRIM(U.USERNAME));
END^

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'QZ_RECORD_GONE')) THEN
    EXECUTE STATEMENT 'CREATE EXCEPTION QZ_RECORD_GONE ''The record of this computer was deleted again and again while its file was stored; try again.''';
END^

/* A group or user that goes, or changes its name, leaves its name key. */
CREATE OR ALTER TRIGGER QZSYS100_NAMEKEY FOR QZSYS100 AFTER UPDATE OR DELETE AS
BEGIN
  IF (DELETING OR UPPER(TRIM(NEW.NAME)) IS DISTINCT FROM UPPER(TRIM(OLD.NAME))) THEN
    DELETE FROM QZSYS101 WHERE ID = OLD.ID;
END^

CREATE OR ALTER TRIGGER QZSYS050_NAMEKEY FOR QZSYS050 AFTER UPDATE OR DELETE AS
BEGIN
  IF (DELETING OR UPPER(TRIM(NEW.USERNAME)) IS DISTINCT FROM UPPER(TRIM(OLD.USERNAME))) THEN
    DELETE FROM QZSYS051 WHERE USERID = OLD.USERID;
END^

/* Returns the computer's ID, as before: matched on the trimmed name in any
   case, a known computer's details moved to the qztmp tables, a new one
   created. Each name's key is claimed before its record is made: a tracker
   that makes the same computer, work group or user at the same moment
   waits for the key, and when the other's record is committed, takes that
   one (the file's transaction is READ COMMITTED, so it sees it). A known
   computer's record is locked until the file's transaction ends; one that
   was deleted while this waited for it is made again. */
CREATE OR ALTER PROCEDURE SPCREATENEWWS (
  WKGROUP VARCHAR(100), MACHINENAME VARCHAR(100), IPADDRESS VARCHAR(255), USERNAME VARCHAR(100))
RETURNS (ID INTEGER)
AS
DECLARE VARIABLE GID INTEGER;
DECLARE VARIABLE UID INTEGER;
DECLARE VARIABLE GNAME VARCHAR(100);
DECLARE VARIABLE NAMEKEY VARCHAR(100);
DECLARE VARIABLE NEWID INTEGER;
DECLARE VARIABLE LOCKED INTEGER;
DECLARE VARIABLE WAITED SMALLINT;
DECLARE VARIABLE SEEN BIGINT;
DECLARE VARIABLE CREATED SMALLINT = 0;
DECLARE VARIABLE TRIES INTEGER = 0;
/* The first work group of that name; made, with its key, when there is none. */
DECLARE PROCEDURE GROUPOF (GNAME VARCHAR(100)) RETURNS (GID INTEGER)
AS
DECLARE VARIABLE GKEY VARCHAR(100);
DECLARE VARIABLE NEWGID INTEGER;
BEGIN
  GKEY = UPPER(GNAME);
  GID = NULL;
  WHILE (GID IS NULL) DO
  BEGIN
    SELECT K.ID FROM QZSYS101 K WHERE K.GROUPKEY = :GKEY INTO :GID;
    IF (GID IS NULL) THEN
      SELECT FIRST 1 G.ID FROM QZSYS100 G WHERE UPPER(TRIM(G.NAME)) = :GKEY ORDER BY G.ID INTO :GID;
    IF (GID IS NULL) THEN
    BEGIN
      NEWGID = NEXT VALUE FOR GEN_QZSYS100_ID;
      INSERT INTO QZSYS101 (GROUPKEY, ID) VALUES (:GKEY, :NEWGID);
      INSERT INTO QZSYS100 (ID, PARENT, CCOUNT, INQSQN, LINKFIELDNO, NAME)
        VALUES (:NEWGID, 0, 0, (SELECT COALESCE(MAX(INQSQN), 0) + 1 FROM QZSYS100 WHERE PARENT = 0),
                0, :GNAME);
      GID = NEWGID;
      /* Another tracker made it meanwhile: read its key, once committed. */
      WHEN GDSCODE UNIQUE_KEY_VIOLATION, GDSCODE NO_DUP DO
      BEGIN
        GID = NULL;
        IF (NOT EXISTS (SELECT 1 FROM QZSYS101 K WHERE K.GROUPKEY = :GKEY)) THEN
          EXCEPTION QZ_NAME_TAKEN;
      END
    END
  END
END
/* The first user of that name; made, with its key, when there is none. */
DECLARE PROCEDURE USEROF (UNAME VARCHAR(100)) RETURNS (UID INTEGER)
AS
DECLARE VARIABLE UKEY VARCHAR(100);
DECLARE VARIABLE NEWUID INTEGER;
BEGIN
  UKEY = UPPER(UNAME);
  UID = NULL;
  WHILE (UID IS NULL) DO
  BEGIN
    SELECT K.USERID FROM QZSYS051 K WHERE K.USERKEY = :UKEY INTO :UID;
    IF (UID IS NULL) THEN
      SELECT FIRST 1 U.USERID FROM QZSYS050 U WHERE UPPER(TRIM(U.USERNAME)) = :UKEY ORDER BY U.USERID INTO :UID;
    IF (UID IS NULL) THEN
    BEGIN
      NEWUID = NEXT VALUE FOR GEN_QZSYS050_ID;
      INSERT INTO QZSYS051 (USERKEY, USERID) VALUES (:UKEY, :NEWUID);
      INSERT INTO QZSYS050 (USERID, USERNAME) VALUES (:NEWUID, :UNAME);
      UID = NEWUID;
      WHEN GDSCODE UNIQUE_KEY_VIOLATION, GDSCODE NO_DUP DO
      BEGIN
        UID = NULL;
        IF (NOT EXISTS (SELECT 1 FROM QZSYS051 K WHERE K.USERKEY = :UKEY)) THEN
          EXCEPTION QZ_NAME_TAKEN;
      END
    END
  END
END
BEGIN
  IF (TRIM(COALESCE(MACHINENAME, '')) = '') THEN
    EXCEPTION QZ_BLANK_MACHINE;
  NAMEKEY = UPPER(TRIM(MACHINENAME));
  ID = NULL;
  WHILE (ID IS NULL) DO
  BEGIN
    TRIES = TRIES + 1;
    IF (TRIES > 10) THEN
      EXCEPTION QZ_RECORD_GONE;
    SELECT K.ID FROM QZSYS002 K WHERE K.MACHINEKEY = :NAMEKEY INTO :ID;
    /* A record without a key: a twin from before, or made by hand. */
    IF (ID IS NULL) THEN
      SELECT FIRST 1 C.ID FROM QZCOM000 C
       WHERE UPPER(TRIM(C.MACHINENAME)) = :NAMEKEY
       ORDER BY C.ID INTO :ID;
    IF (ID IS NULL) THEN
    BEGIN
      /* The name's key first: it waits while another transaction holds the
         same key; when that one commits, only this insert is undone and
         the next round takes the other's record. */
      NEWID = NEXT VALUE FOR GEN_QZCOM000_ID;
      INSERT INTO QZSYS002 (MACHINEKEY, ID) VALUES (:NAMEKEY, :NEWID);
      ID = NEWID;
      CREATED = 1;
      WHEN GDSCODE UNIQUE_KEY_VIOLATION, GDSCODE NO_DUP DO
      BEGIN
        ID = NULL;
        /* Not committed yet: the wait for the other's key ran out (a lock
           timeout), and the caller decides whether to wait on. */
        IF (NOT EXISTS (SELECT 1 FROM QZSYS002 K WHERE K.MACHINEKEY = :NAMEKEY)) THEN
          EXCEPTION QZ_NAME_TAKEN;
      END
    END
    ELSE
    BEGIN
      /* The computer's record locked first: a second file of it, or a
         delete, waits until this one's transaction ends. */
      LOCKED = NULL;
      WAITED = 1;
      WHILE (WAITED = 1) DO
      BEGIN
        SEEN = NULL;
        SELECT C.RDB$RECORD_VERSION FROM QZCOM000 C WHERE C.ID = :ID INTO :SEEN;
        SELECT C.ID FROM QZCOM000 C WHERE C.ID = :ID WITH LOCK INTO :LOCKED;
        WAITED = 0;
        /* The other transaction was committed while this one waited: lock
           again, or find the record gone. The committed record unchanged,
           the other still holds it: the wait ran out (a lock timeout) or
           the two wait on each other, and that ends the call. */
        WHEN GDSCODE DEADLOCK, GDSCODE UPDATE_CONFLICT DO
        BEGIN
          IF (EXISTS (SELECT 1 FROM QZCOM000 C WHERE C.ID = :ID AND C.RDB$RECORD_VERSION = :SEEN)) THEN
            EXCEPTION;
          WAITED = 1;
        END
      END
      IF (LOCKED IS NULL) THEN
      BEGIN
        /* Deleted: its key went with it, unless the record went without
           its trigger. The next round makes the computer again. */
        DELETE FROM QZSYS002 WHERE MACHINEKEY = :NAMEKEY AND ID = :ID;
        ID = NULL;
      END
    END
  END
  IF (CREATED = 1) THEN
  BEGIN
    GNAME = TRIM(COALESCE(WKGROUP, ''));
    IF (GNAME = '') THEN GNAME = 'Unassigned';
    EXECUTE PROCEDURE GROUPOF (:GNAME) RETURNING_VALUES :GID;
    UID = NULL;
    IF (TRIM(COALESCE(USERNAME, '')) <> '') THEN
      EXECUTE PROCEDURE USEROF (TRIM(:USERNAME)) RETURNING_VALUES :UID;
    INSERT INTO QZCOM000 (ID, MACHINENAME, IPADDRESS, USERID, GROUPID, PCOUNT)
      VALUES (:ID, :NAMEKEY, :IPADDRESS, :UID, :GID, 0);
    INSERT INTO QZCOM002 (ID) VALUES (:ID);
  END
  ELSE
  BEGIN
    DELETE FROM QZTMP050 WHERE ID = :ID;
    INSERT INTO QZTMP050 (ID, SOFTWARE, DISPVER, INSTDATE, INSTLOC, INSTSOURCE, PRODUCTID,
                          PUBLISHER, REGCOMP, REGOWNER, USER_DEF1, USER_DEF2)
      SELECT ID, SOFTWARE, DISPVER, INSTDATE, INSTLOC, INSTSOURCE, PRODUCTID,
             PUBLISHER, REGCOMP, REGOWNER, USER_DEF1, USER_DEF2 FROM QZCOM050 WHERE ID = :ID;
    DELETE FROM QZCOM050 WHERE ID = :ID;
    DELETE FROM QZTMP060 WHERE ID = :ID;
    INSERT INTO QZTMP060 (ID, DRIVENUM, DTYPE, FILESYSTEM, SERIAL, CAPACITY)
      SELECT ID, DRIVENUM, DTYPE, FILESYSTEM, SERIAL, CAPACITY FROM QZCOM060 WHERE ID = :ID;
    DELETE FROM QZCOM060 WHERE ID = :ID;
    DELETE FROM QZTMP070 WHERE ID = :ID;
    INSERT INTO QZTMP070 (ID, PRINTER, PORT) SELECT ID, PRINTER, PORT FROM QZCOM070 WHERE ID = :ID;
    DELETE FROM QZCOM070 WHERE ID = :ID;
    DELETE FROM QZTMP080 WHERE ID = :ID;
    INSERT INTO QZTMP080 (ID, DEVICES, DEVDET) SELECT ID, DEVICES, DEVDET FROM QZCOM080 WHERE ID = :ID;
    DELETE FROM QZCOM080 WHERE ID = :ID;
    DELETE FROM QZTMP100 WHERE ID = :ID;
    INSERT INTO QZTMP100 (ID, NETWTYPE, DETAILS) SELECT ID, NETWTYPE, DETAILS FROM QZCOM100 WHERE ID = :ID;
    DELETE FROM QZCOM100 WHERE ID = :ID;
    DELETE FROM QZCOM010 WHERE ID = :ID;
    DELETE FROM QZCOM020 WHERE ID = :ID;
    DELETE FROM QZCOM090 WHERE ID = :ID;
  END
END^

SET TERM ; ^
COMMIT;

EXECUTE PROCEDURE SPFILLNAMEKEYS;
COMMIT;

DELETE FROM QZSYS001;
INSERT INTO QZSYS001 (VERSION) VALUES (3);
COMMIT;
